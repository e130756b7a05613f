#!/usr/bin/python3
"""The operators' console in a real browser: headless Chromium driven by Selenium against a real
reference server, with a real game run (headless, through its automation driver) that earns a
balance and submits a review order. An operator logs in, approves that order, and uploads an
economy document that fails the linter and sees it refused. Screenshots of the pages go to
--shots.

Usage: console_browser_test.py --build BUILD_DIR [--shots DIR]
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

PASSWORD = "operator test password 7"
BUNDLED_ECONOMY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets", "Configs",
                               "redeem_economy.json")


class Failure(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Failure(what)


def settle(driver, cond, what):
    """Waits (10 s at most) until cond(driver) holds: a click returns before its page has loaded."""
    try:
        WebDriverWait(driver, 10).until(lambda d: cond(d))
    except TimeoutException:
        raise Failure(what)


def start_server(build, work):
    exe = os.path.join(build, "server", "velmora-redeem-server")
    hashed = subprocess.run([exe, "--hash-password"], input=PASSWORD + "\n", capture_output=True, text=True,
                            check=True).stdout.strip()
    check(hashed.startswith("scrypt$") and PASSWORD not in hashed, "the password hash has its form")
    operators = os.path.join(work, "operators")
    with open(os.open(operators, os.O_WRONLY | os.O_CREAT, 0o600), "w") as f:
        f.write("alice:" + hashed + "\n")
    log = open(os.path.join(work, "server.log"), "w")
    proc = subprocess.Popen([exe, "--listen", "127.0.0.1:0", "--db", os.path.join(work, "orders.db"),
                             "--console-listen", "0", "--console-operators", operators,
                             "--console-db", os.path.join(work, "console.db")],
                            stdout=subprocess.PIPE, stderr=log, text=True)
    urls = {}
    deadline = time.time() + 20
    while len(urls) < 2 and time.time() < deadline:
        line = proc.stdout.readline()
        if not line:
            break
        if line.startswith("listening on "):
            urls["api"] = line.split()[-1]
        elif line.startswith("console on "):
            urls["console"] = line.split()[-1]
    check(len(urls) == 2, "the server printed both of its addresses (see %s)" % log.name)
    return proc, urls


class Game:
    """The game, headless, on the automation driver."""

    def __init__(self, build, work, api_url):
        exe = os.path.join(build, "src", "app", "velmora")
        self.err = open(os.path.join(work, "game.log"), "w")
        self.proc = subprocess.Popen([exe, "--headless", "--automation", "--data-dir", os.path.join(work, "game"),
                                      "--clock", "2026-05-01 08:00:00", "--seed", "7", "--redeem", api_url],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.err, text=True)

    def send(self, cmd):
        self.proc.stdin.write(json.dumps(cmd) + "\n")
        self.proc.stdin.flush()
        reply = json.loads(self.proc.stdout.readline())
        check(reply.get("ok"), "driver command %s failed: %s" % (cmd, reply))
        return reply

    def query(self, name, args=None):
        return self.send({"cmd": "query", "name": name, "args": args or []})["value"]

    def quit(self):
        self.send({"cmd": "quit"})
        check(self.proc.wait(timeout=20) == 0, "the game exits cleanly")


def submit_review_from_a_game_run(build, work, api_url):
    game = Game(build, work, api_url)
    game.send({"cmd": "advance", "seconds": 1})
    check(game.query("rdm.status") == "RDM_OPEN", "the game's redeem client opens against the server")
    for _ in range(2):
        check(game.query("rdm.collect", ["PayPal", "FixTaskPP"])["canShow"], "a task reward is paid")
    items = game.query("rdm.items", ["PayPal"])
    offer = next(i for i, it in enumerate(items) if float(it["value"]) <= 20.0)
    game.query("rdm.sendReview", ["player@example.com", "player@example.com", "PayPal", offer])
    game.send({"cmd": "step", "frames": 2})
    last = game.query("rdm.lastReview")
    check(last["state"] == "success", "the server accepted the game's review order: %s" % last)
    # The game's analytics go to the same server (every 10 s of play) for the dashboard.
    game.send({"cmd": "advance", "seconds": 25})
    check(any(r["url"].endswith("/collect") and r["status"] == 200
              for r in game.send({"cmd": "net.requests"})["requests"]), "the game uploaded its analytics events")
    game.quit()
    return last["reviewId"]


def browser():
    options = webdriver.ChromeOptions()
    for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                "--window-size=1280,900", "--lang=en-US"):
        options.add_argument(arg)
    options.binary_location = "/usr/bin/chromium"
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def shot(driver, shots, name):
    if shots:
        # The whole page, not just the window: tall pages (the economy) keep their lower parts.
        height = driver.execute_script("return document.documentElement.scrollHeight")
        driver.set_window_size(1280, max(900, min(height + 40, 4000)))
        driver.save_screenshot(os.path.join(shots, name + ".png"))
        driver.set_window_size(1280, 900)


def run(build, shots):
    work = tempfile.mkdtemp(prefix="velmora-console-")
    server, urls = start_server(build, work)
    driver = None
    try:
        review_id = submit_review_from_a_game_run(build, work, urls["api"])
        console = urls["console"]
        driver = browser()

        driver.get(console + "/orders")
        check(driver.current_url.endswith("/login"), "an unauthenticated visit lands on the login page")
        driver.find_element(By.ID, "operator").send_keys("alice")
        driver.find_element(By.ID, "password").send_keys("not the password")
        driver.find_element(By.ID, "login").click()
        settle(driver, lambda d: "Wrong operator or password" in d.page_source, "a wrong password is refused")
        shot(driver, shots, "01-login-refused")
        driver.find_element(By.ID, "operator").send_keys("alice")
        driver.find_element(By.ID, "password").send_keys(PASSWORD)
        driver.find_element(By.ID, "login").click()
        settle(driver, lambda d: d.current_url.endswith("/orders"), "the login leads to the review queue")
        session = driver.get_cookie("velmora_console")
        check(session and session["httpOnly"] and session.get("sameSite") == "Strict",
              "the session cookie is HttpOnly and SameSite=Strict: %s" % session)
        row = driver.find_element(By.LINK_TEXT, review_id)
        check("pending" in driver.find_element(By.ID, "orders").text, "the game's order waits in the queue")
        shot(driver, shots, "02-queue")

        row.click()
        settle(driver, lambda d: d.find_elements(By.ID, "state") and d.find_element(By.ID, "state").text == "pending",
               "the order page shows its state")
        driver.find_element(By.ID, "approve").click()
        settle(driver, lambda d: d.find_elements(By.ID, "paid"), "the approved order offers to mark it paid")
        check(driver.find_element(By.ID, "state").text == "approved", "the order is approved")
        history = driver.find_element(By.ID, "history").text
        check("alice" in history and "approve" in history, "the approval is in the history: %s" % history)
        shot(driver, shots, "03-order-approved")

        driver.get(console + "/economy")
        check("The linter has no finding" in driver.page_source, "the bundled economy lints clean")
        served_before = driver.find_element(By.ID, "active").text
        with open(BUNDLED_ECONOMY) as f:
            broken = json.load(f)
        broken["default"]["data"]["mulit_currency"][0]["item_configs"][0]["value"] = "free"
        broken_file = os.path.join(work, "broken-economy.json")
        with open(broken_file, "w") as f:
            json.dump(broken, f, indent=2)
        driver.find_element(By.ID, "document").send_keys(broken_file)
        driver.find_element(By.ID, "note").send_keys("price typo")
        driver.find_element(By.ID, "upload").click()
        settle(driver, lambda d: d.find_elements(By.ID, "upload-result"), "the upload is answered")
        result = driver.find_element(By.ID, "upload-result").text
        check("was refused" in result and "item_configs[0].value" in result,
              "the broken document is refused with its finding: %s" % result)
        check(driver.find_element(By.ID, "active").text == served_before, "the served economy is unchanged")
        check("refused" in driver.find_element(By.ID, "versions").text, "the refused upload is kept in the history")
        shot(driver, shots, "04-economy-refused")

        driver.get(console + "/dashboard")
        check("Analytics events per day" in driver.page_source, "the dashboard opens")
        per_day = driver.find_element(By.ID, "per-day").text
        check(time.strftime("%Y-%m-%d", time.gmtime()) in per_day, "today's events of the game run are counted: %s" % per_day)
        shot(driver, shots, "05-dashboard")

        driver.find_element(By.ID, "logout").click()
        settle(driver, lambda d: d.current_url.endswith("/login"), "logging out leads to the login page")
        driver.get(console + "/orders")
        check(driver.current_url.endswith("/login"), "after logging out the queue needs a login again")
    finally:
        if driver:
            driver.quit()
        server.terminate()
        server.wait(timeout=10)
    with open(os.path.join(work, "server.log")) as f:
        log = f.read()
    check(PASSWORD not in log and session["value"] not in log, "neither the password nor the session id is logged")
    check("alice did \"approve\" on order " + review_id in log, "the approval is logged with its operator")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--shots", default="")
    args = parser.parse_args()
    if args.shots:
        os.makedirs(args.shots, exist_ok=True)
    try:
        run(os.path.abspath(args.build), args.shots)
    except Failure as e:
        print("console browser test: FAILED: %s" % e, file=sys.stderr)
        print("0 passed, 1 failed")
        return 1
    print("1 passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
