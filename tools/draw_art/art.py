# Draws the game's art as SVG files under assets/Imgs/. Flat shapes with gradients and highlights,
# only elements the game's SVG loader draws (no <text>, no filters, no clip paths).
import math, os, re, sys
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from textpath import text_path

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets", "Imgs")

def num(s):
    return re.sub(r"-?\d+\.\d+", lambda m: ("%.1f" % float(m.group())).rstrip("0").rstrip("."), s)

def save(rel, w, h, defs, body):
    path = os.path.join(ROOT, rel + ".svg")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    doc = ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">\n'
           '<defs>\n%s\n</defs>\n%s\n</svg>\n') % (w, h, w, h, "\n".join(defs), "\n".join(body))
    open(path, "w").write(num(doc))

def lin(id, stops, x1=0, y1=0, x2=0, y2=1):
    s = "".join('<stop offset="%g" stop-color="%s" stop-opacity="%g"/>' % (o, c, a if a is not None else 1)
                for o, c, *rest in stops for a in [rest[0] if rest else None])
    # Fractions are written as percentages: the game's SVG loader reads bare numbers as pixels.
    return '<linearGradient id="%s" x1="%g%%" y1="%g%%" x2="%g%%" y2="%g%%">%s</linearGradient>' % (
        id, x1 * 100, y1 * 100, x2 * 100, y2 * 100, s)

def rad(id, stops, cx=0.5, cy=0.5, r=0.5, fx=None, fy=None):
    s = "".join('<stop offset="%g" stop-color="%s" stop-opacity="%g"/>' % (o, c, a if a is not None else 1)
                for o, c, *rest in stops for a in [rest[0] if rest else None])
    fx = cx if fx is None else fx
    fy = cy if fy is None else fy
    return '<radialGradient id="%s" cx="%g%%" cy="%g%%" r="%g%%" fx="%g%%" fy="%g%%">%s</radialGradient>' % (
        id, cx * 100, cy * 100, r * 100, fx * 100, fy * 100, s)

PAL = {
    "gold": ("#FFF1A8", "#FFC928", "#E08E00", "#8A4B00"),
    "blue": ("#A8DCFF", "#3B9BF5", "#1C5FC4", "#0D3A80"),
    "green": ("#B6F29B", "#45C35A", "#1E8A3C", "#0F5424"),
    "red": ("#FF9C8F", "#F0392B", "#B4160E", "#6E0905"),
    "orange": ("#FFD38A", "#FF9A1F", "#D45F00", "#7A3300"),
    "purple": ("#E2BDFF", "#A75CFF", "#6A22CC", "#3B0F7A"),
    "teal": ("#A6F4EC", "#22C3B5", "#0E8A80", "#05504A"),
    "gray": ("#F2F4F7", "#B9C0CC", "#7C8594", "#434A57"),
    "diamond": ("#DDF9FF", "#5FD0FF", "#1E7FE0", "#0B3C8C"),
}

def highlight(cx, cy, rx, ry, op=0.45):
    return '<ellipse cx="%g" cy="%g" rx="%g" ry="%g" fill="#FFFFFF" fill-opacity="%g"/>' % (cx, cy, rx, ry, op)

def shadow(cx, cy, rx, ry, op=0.22):
    return '<ellipse cx="%g" cy="%g" rx="%g" ry="%g" fill="#000000" fill-opacity="%g"/>' % (cx, cy, rx, ry, op)

def rrect(x, y, w, h, r, fill, extra=""):
    return '<rect x="%g" y="%g" width="%g" height="%g" rx="%g" ry="%g" fill="%s" %s/>' % (x, y, w, h, r, r, fill, extra)

def star(cx, cy, R, r, n=5, rot=-90):
    pts = []
    for i in range(2 * n):
        a = math.radians(rot + i * 180 / n)
        rr = R if i % 2 == 0 else r
        pts.append("%.1f,%.1f" % (cx + rr * math.cos(a), cy + rr * math.sin(a)))
    return " ".join(pts)

# ---------------------------------------------------------------- coins and gems
def coin(rel, pal, emblem, size=128):
    hi, mid, lo, dark = PAL[pal]
    c = size / 2
    defs = [rad("face", [(0, hi), (0.55, mid), (1, lo)], 0.38, 0.32, 0.75),
            lin("rim", [(0, mid), (1, dark)])]
    body = [shadow(c, size * 0.93, size * 0.36, size * 0.05),
            '<circle cx="%g" cy="%g" r="%g" fill="url(#rim)"/>' % (c, c * 0.97, size * 0.46),
            '<circle cx="%g" cy="%g" r="%g" fill="url(#face)"/>' % (c, c * 0.94, size * 0.42),
            '<circle cx="%g" cy="%g" r="%g" fill="none" stroke="%s" stroke-opacity="0.45" stroke-width="%g"/>' % (
                c, c * 0.94, size * 0.33, dark, size * 0.025)]
    body += emblem(c, c * 0.94, size, dark, hi)
    body.append(highlight(c - size * 0.12, c * 0.94 - size * 0.2, size * 0.2, size * 0.09, 0.5))
    save(rel, size, size, defs, body)

def emb_star(cx, cy, s, dark, hi):
    return ['<polygon points="%s" fill="%s" fill-opacity="0.55"/>' % (star(cx, cy + s * 0.01, s * 0.22, s * 0.09), dark),
            '<polygon points="%s" fill="%s"/>' % (star(cx, cy - s * 0.01, s * 0.2, s * 0.08), hi)]

def emb_glyph(ch, scale=0.42):
    def f(cx, cy, s, dark, hi):
        d1 = text_path(ch, s * scale, cx + s * 0.01, cy + s * scale * 0.36 + s * 0.015)
        d2 = text_path(ch, s * scale, cx, cy + s * scale * 0.36)
        return ['<path d="%s" fill="%s" fill-opacity="0.55"/>' % (d1, dark), '<path d="%s" fill="%s"/>' % (d2, hi)]
    return f

def emb_bitcoin(cx, cy, s, dark, hi):
    out = emb_glyph("B", 0.44)(cx, cy, s, dark, hi)
    for dx in (-0.04, 0.035):
        for dy, sign in ((-0.2, 1), (0.13, 1)):
            out.append(rrect(cx + dx * s - s * 0.018, cy + dy * s, s * 0.036, s * 0.07, s * 0.01, hi))
    return out

def emb_gift(cx, cy, s, dark, hi):
    w = s * 0.36
    bow = '<path d="M%g %g C%g %g %g %g %g %g Z M%g %g C%g %g %g %g %g %g Z" fill="%s" stroke="%s" stroke-width="%g"/>' % (
        cx, cy - w * 0.42, cx - w * 0.55, cy - w * 0.95, cx - w * 0.65, cy - w * 0.3, cx, cy - w * 0.42,
        cx, cy - w * 0.42, cx + w * 0.55, cy - w * 0.95, cx + w * 0.65, cy - w * 0.3, cx, cy - w * 0.42, "#FFFFFF", dark, s * 0.015)
    return [rrect(cx - w / 2 + s * 0.01, cy - w * 0.2 + s * 0.015, w, w * 0.72, s * 0.03, dark, 'fill-opacity="0.5"'),
            bow,
            rrect(cx - w / 2, cy - w * 0.2, w, w * 0.72, s * 0.03, "#FFFFFF"),
            rrect(cx - w * 0.58, cy - w * 0.42, w * 1.16, w * 0.26, s * 0.03, "#FFFFFF", 'stroke="%s" stroke-width="%g"' % (dark, s * 0.012)),
            '<rect x="%g" y="%g" width="%g" height="%g" fill="#E0261B"/>' % (cx - s * 0.03, cy - w * 0.42, s * 0.06, w * 1.02)]

def diamond(rel, size=128, badge=None):
    hi, mid, lo, dark = PAL["diamond"]
    s = size
    top, girdle, tip = s * 0.2, s * 0.42, s * 0.88
    l, r = s * 0.1, s * 0.9
    tl, tr = s * 0.3, s * 0.7
    defs = [lin("crown", [(0, hi), (1, mid)]), lin("pav", [(0, mid), (1, lo)]), lin("side", [(0, "#FFFFFF", 0.8), (1, hi, 0.2)])]
    body = [shadow(s / 2, s * 0.93, s * 0.3, s * 0.04),
            '<polygon points="%g,%g %g,%g %g,%g %g,%g" fill="url(#crown)" stroke="%s" stroke-width="%g" stroke-linejoin="round"/>' % (
                tl, top, tr, top, r, girdle, l, girdle, dark, s * 0.025),
            '<polygon points="%g,%g %g,%g %g,%g" fill="url(#pav)" stroke="%s" stroke-width="%g" stroke-linejoin="round"/>' % (
                l, girdle, r, girdle, s / 2, tip, dark, s * 0.025),
            '<polygon points="%g,%g %g,%g %g,%g" fill="url(#side)"/>' % (tl, top, s * 0.42, girdle, l, girdle),
            '<polygon points="%g,%g %g,%g %g,%g" fill="#FFFFFF" fill-opacity="0.35"/>' % (s * 0.42, girdle, s * 0.58, girdle, s / 2, tip),
            '<polygon points="%g,%g %g,%g %g,%g" fill="%s" fill-opacity="0.25"/>' % (s * 0.58, girdle, r, girdle, s / 2, tip, dark),
            '<polygon points="%g,%g %g,%g %g,%g %g,%g" fill="#FFFFFF" fill-opacity="0.5"/>' % (
                tl + s * 0.04, top + s * 0.03, s * 0.48, top + s * 0.03, s * 0.4, girdle - s * 0.05, s * 0.22, girdle - s * 0.05),
            '<polygon points="%s" fill="#FFFFFF"/>' % star(s * 0.78, s * 0.22, s * 0.07, s * 0.018, 4, 0)]
    if badge == "clock":
        body += clock_glyph(s * 0.78, s * 0.76, s * 0.17)
    save(rel, s, s, defs, body)

def clock_glyph(cx, cy, r):
    return ['<circle cx="%g" cy="%g" r="%g" fill="#FFFFFF" stroke="#E07A00" stroke-width="%g"/>' % (cx, cy, r, r * 0.22),
            '<path d="M%g %g L%g %g L%g %g" fill="none" stroke="#3A2A10" stroke-width="%g" stroke-linecap="round" stroke-linejoin="round"/>' % (
                cx, cy - r * 0.6, cx, cy, cx + r * 0.45, cy + r * 0.2, r * 0.2)]

# ---------------------------------------------------------------- icons
def cash_note(rel, w=160, h=96):
    hi, mid, lo, dark = PAL["green"]
    defs = [lin("paper", [(0, hi), (1, mid)], 0, 0, 1, 1)]
    body = [shadow(w / 2, h * 0.94, w * 0.4, h * 0.05),
            rrect(w * 0.06, h * 0.08, w * 0.88, h * 0.78, h * 0.08, "url(#paper)", 'stroke="%s" stroke-width="3"' % dark),
            rrect(w * 0.12, h * 0.17, w * 0.76, h * 0.6, h * 0.05, "none", 'stroke="#FFFFFF" stroke-opacity="0.6" stroke-width="2"'),
            '<circle cx="%g" cy="%g" r="%g" fill="%s" stroke="#FFFFFF" stroke-width="3"/>' % (w / 2, h * 0.47, h * 0.22, lo),
            '<path d="%s" fill="#FFFFFF"/>' % text_path("$", h * 0.34, w / 2, h * 0.47 + h * 0.12),
            '<circle cx="%g" cy="%g" r="%g" fill="#FFFFFF" fill-opacity="0.5"/>' % (w * 0.2, h * 0.47, h * 0.07),
            '<circle cx="%g" cy="%g" r="%g" fill="#FFFFFF" fill-opacity="0.5"/>' % (w * 0.8, h * 0.47, h * 0.07),
            highlight(w * 0.35, h * 0.2, w * 0.22, h * 0.05, 0.35)]
    save(rel, w, h, defs, body)

def wallet(rel, s=128):
    hi, mid, lo, dark = PAL["blue"]
    defs = [lin("body", [(0, mid), (1, lo)]), lin("flap", [(0, hi), (1, mid)])]
    body = [shadow(s / 2, s * 0.92, s * 0.38, s * 0.05),
            rrect(s * 0.22, s * 0.16, s * 0.5, s * 0.34, s * 0.05, "#FFFFFF", 'transform="rotate(-12 %g %g)"' % (s / 2, s / 2)),
            rrect(s * 0.3, s * 0.2, s * 0.48, s * 0.32, s * 0.05, "#7EE06A", 'transform="rotate(8 %g %g)"' % (s / 2, s / 2)),
            rrect(s * 0.1, s * 0.32, s * 0.8, s * 0.54, s * 0.1, "url(#body)", 'stroke="%s" stroke-width="%g"' % (dark, s * 0.025)),
            rrect(s * 0.56, s * 0.48, s * 0.36, s * 0.22, s * 0.07, "url(#flap)", 'stroke="%s" stroke-width="%g"' % (dark, s * 0.025)),
            '<circle cx="%g" cy="%g" r="%g" fill="#FFFFFF"/>' % (s * 0.68, s * 0.59, s * 0.045),
            highlight(s * 0.32, s * 0.4, s * 0.17, s * 0.035, 0.4)]
    save(rel, s, s, defs, body)

def gift_card(rel, s=128):
    hi, mid, lo, dark = PAL["orange"]
    defs = [lin("card", [(0, hi), (1, lo)], 0, 0, 1, 1)]
    body = [shadow(s / 2, s * 0.86, s * 0.4, s * 0.05),
            rrect(s * 0.08, s * 0.22, s * 0.84, s * 0.56, s * 0.07, "url(#card)", 'stroke="%s" stroke-width="%g"' % (dark, s * 0.02)),
            '<rect x="%g" y="%g" width="%g" height="%g" fill="#D9261C"/>' % (s * 0.3, s * 0.22, s * 0.08, s * 0.56),
            '<rect x="%g" y="%g" width="%g" height="%g" fill="#D9261C"/>' % (s * 0.08, s * 0.46, s * 0.84, s * 0.08),
            '<path d="M%g %g C%g %g %g %g %g %g C%g %g %g %g %g %g Z" fill="#FF4A3D" stroke="#9E120B" stroke-width="2"/>' % (
                s * 0.34, s * 0.5, s * 0.14, s * 0.28, s * 0.1, s * 0.52, s * 0.34, s * 0.5, s * 0.58, s * 0.28, s * 0.62, s * 0.52, s * 0.34, s * 0.5),
            rrect(s * 0.56, s * 0.62, s * 0.28, s * 0.06, s * 0.03, "#FFFFFF", 'fill-opacity="0.7"'),
            highlight(s * 0.62, s * 0.3, s * 0.2, s * 0.03, 0.4)]
    save(rel, s, s, defs, body)

def phone(rel, s=128):
    defs = [lin("frame", [(0, "#5A6270"), (1, "#22262E")], 0, 0, 1, 1),
            lin("screen", [(0, "#62D0FF"), (1, "#8A5CFF")])]
    w, h = s * 0.5, s * 0.86
    x, y = (s - w) / 2, s * 0.06
    body = [shadow(s / 2, s * 0.95, s * 0.26, s * 0.03),
            rrect(x, y, w, h, s * 0.08, "url(#frame)"),
            rrect(x + s * 0.03, y + s * 0.03, w - s * 0.06, h - s * 0.06, s * 0.06, "url(#screen)"),
            rrect(s / 2 - s * 0.07, y + s * 0.045, s * 0.14, s * 0.04, s * 0.02, "#1A1D23"),
            '<circle cx="%g" cy="%g" r="%g" fill="#FFFFFF" fill-opacity="0.8"/>' % (s * 0.42, s * 0.42, s * 0.045),
            '<circle cx="%g" cy="%g" r="%g" fill="#FFFFFF" fill-opacity="0.8"/>' % (s * 0.58, s * 0.42, s * 0.045),
            '<circle cx="%g" cy="%g" r="%g" fill="#FFFFFF" fill-opacity="0.8"/>' % (s * 0.42, s * 0.58, s * 0.045),
            '<circle cx="%g" cy="%g" r="%g" fill="#FFFFFF" fill-opacity="0.8"/>' % (s * 0.58, s * 0.58, s * 0.045),
            '<polygon points="%g,%g %g,%g %g,%g %g,%g" fill="#FFFFFF" fill-opacity="0.25"/>' % (
                x + s * 0.03, y + s * 0.3, x + w * 0.7, y + s * 0.03, x + w - s * 0.03, y + s * 0.03, x + s * 0.03, y + s * 0.55)]
    save(rel, s, s, defs, body)

def chest(rel, open_=False, s=128):
    wood = lin("wood", [(0, "#C97A3A"), (1, "#7A3E14")])
    lidg = lin("lid", [(0, "#E0954F"), (1, "#9A5220")])
    gold = lin("band", [(0, "#FFE27A"), (1, "#D38E00")])
    glow = rad("glow", [(0, "#FFF6B0", 0.95), (1, "#FFD23F", 0)])
    body = [shadow(s / 2, s * 0.9, s * 0.42, s * 0.05)]
    if open_:
        body += ['<ellipse cx="%g" cy="%g" rx="%g" ry="%g" fill="url(#glow)"/>' % (s / 2, s * 0.42, s * 0.48, s * 0.36),
                 '<path d="M%g %g L%g %g L%g %g L%g %g Z" fill="url(#lid)" stroke="#4A2208" stroke-width="3"/>' % (
                     s * 0.12, s * 0.42, s * 0.2, s * 0.14, s * 0.8, s * 0.14, s * 0.88, s * 0.42),
                 '<polygon points="%s" fill="#FFFFFF"/>' % star(s * 0.3, s * 0.3, s * 0.06, s * 0.015, 4, 0),
                 '<circle cx="%g" cy="%g" r="%g" fill="url(#band)" stroke="#8A4B00" stroke-width="2"/>' % (s * 0.42, s * 0.48, s * 0.09),
                 '<circle cx="%g" cy="%g" r="%g" fill="url(#band)" stroke="#8A4B00" stroke-width="2"/>' % (s * 0.6, s * 0.47, s * 0.08)]
    else:
        body += ['<path d="M%g %g L%g %g Q%g %g %g %g L%g %g Z" fill="url(#lid)" stroke="#4A2208" stroke-width="3"/>' % (
            s * 0.1, s * 0.5, s * 0.1, s * 0.34, s * 0.5, s * 0.1, s * 0.9, s * 0.34, s * 0.9, s * 0.5)]
    body += [rrect(s * 0.1, s * 0.48, s * 0.8, s * 0.38, s * 0.04, "url(#wood)", 'stroke="#4A2208" stroke-width="3"'),
             '<rect x="%g" y="%g" width="%g" height="%g" fill="url(#band)"/>' % (s * 0.1, s * 0.5, s * 0.8, s * 0.07),
             '<rect x="%g" y="%g" width="%g" height="%g" fill="url(#band)"/>' % (s * 0.22, s * 0.48, s * 0.08, s * 0.38),
             '<rect x="%g" y="%g" width="%g" height="%g" fill="url(#band)"/>' % (s * 0.7, s * 0.48, s * 0.08, s * 0.38),
             rrect(s * 0.42, s * 0.52, s * 0.16, s * 0.18, s * 0.03, "url(#band)", 'stroke="#8A4B00" stroke-width="2"'),
             '<circle cx="%g" cy="%g" r="%g" fill="#4A2208"/>' % (s / 2, s * 0.6, s * 0.025),
             highlight(s * 0.4, s * 0.62, s * 0.2, s * 0.02, 0.25)]
    save(rel, s, s, [wood, lidg, gold, glow], body)

def red_packet(rel, s=128):
    defs = [lin("env", [(0, "#FF5A4A"), (1, "#C4150C")]), lin("flap", [(0, "#FF7A6B"), (1, "#E02A1E")]),
            rad("clasp", [(0, "#FFF1A8"), (0.6, "#FFC928"), (1, "#D08600")], 0.4, 0.35, 0.7)]
    body = [shadow(s / 2, s * 0.94, s * 0.3, s * 0.04),
            rrect(s * 0.2, s * 0.08, s * 0.6, s * 0.82, s * 0.07, "url(#env)", 'stroke="#7A0A05" stroke-width="3"'),
            '<path d="M%g %g L%g %g Q%g %g %g %g L%g %g Z" fill="url(#flap)" stroke="#7A0A05" stroke-width="2"/>' % (
                s * 0.2, s * 0.15, s * 0.2, s * 0.32, s * 0.5, s * 0.5, s * 0.8, s * 0.32, s * 0.8, s * 0.15),
            '<circle cx="%g" cy="%g" r="%g" fill="url(#clasp)" stroke="#8A4B00" stroke-width="2"/>' % (s / 2, s * 0.42, s * 0.1),
            '<polygon points="%s" fill="#C4150C"/>' % star(s / 2, s * 0.42, s * 0.055, s * 0.022),
            rrect(s * 0.3, s * 0.68, s * 0.4, s * 0.035, s * 0.017, "#FFD76A", 'fill-opacity="0.8"'),
            highlight(s * 0.36, s * 0.2, s * 0.1, s * 0.03, 0.35)]
    save(rel, s, s, defs, body)

def calendar(rel, s=128):
    defs = [lin("head", [(0, "#FF6B5E"), (1, "#D9261C")]), lin("page", [(0, "#FFFFFF"), (1, "#E6ECF5")])]
    body = [shadow(s / 2, s * 0.93, s * 0.38, s * 0.04),
            rrect(s * 0.12, s * 0.18, s * 0.76, s * 0.7, s * 0.08, "url(#page)", 'stroke="#8C96A8" stroke-width="3"'),
            '<path d="M%g %g Q%g %g %g %g L%g %g Q%g %g %g %g L%g %g L%g %g Z" fill="url(#head)"/>' % (
                s * 0.12, s * 0.38, s * 0.12, s * 0.18, s * 0.2, s * 0.18, s * 0.8, s * 0.18, s * 0.88, s * 0.18, s * 0.88, s * 0.38, s * 0.88, s * 0.38, s * 0.12, s * 0.38),
            rrect(s * 0.28, s * 0.1, s * 0.07, s * 0.18, s * 0.035, "#5A6270"),
            rrect(s * 0.65, s * 0.1, s * 0.07, s * 0.18, s * 0.035, "#5A6270")]
    for r in range(2):
        for c in range(4):
            body.append(rrect(s * (0.2 + c * 0.155), s * (0.45 + r * 0.19), s * 0.11, s * 0.12, s * 0.02, "#C9D2E0"))
    body.append('<path d="M%g %g L%g %g L%g %g" fill="none" stroke="#2FA84F" stroke-width="%g" stroke-linecap="round" stroke-linejoin="round"/>' % (
        s * 0.36, s * 0.62, s * 0.48, s * 0.74, s * 0.72, s * 0.48, s * 0.07))
    save(rel, s, s, defs, body)

def timer(rel, s=128):
    defs = [rad("face", [(0, "#FFFFFF"), (1, "#DDE4EE")], 0.4, 0.35, 0.7), lin("ring", [(0, "#7CC8FF"), (1, "#1656B8")])]
    c, cy, r = s / 2, s * 0.56, s * 0.34
    body = [shadow(c, s * 0.95, s * 0.3, s * 0.035),
            rrect(c - s * 0.07, s * 0.06, s * 0.14, s * 0.1, s * 0.03, "#1656B8"),
            rrect(c - s * 0.03, s * 0.13, s * 0.06, s * 0.1, 0, "#1656B8"),
            '<circle cx="%g" cy="%g" r="%g" fill="url(#ring)"/>' % (c, cy, r + s * 0.06),
            '<circle cx="%g" cy="%g" r="%g" fill="url(#face)"/>' % (c, cy, r),
            '<path d="M%g %g A%g %g 0 0 1 %g %g L%g %g Z" fill="#FF8A00" fill-opacity="0.8"/>' % (c, cy - r * 0.8, r * 0.8, r * 0.8, c + r * 0.8, cy, c, cy)]
    for i in range(12):
        a = math.radians(i * 30)
        body.append('<line x1="%g" y1="%g" x2="%g" y2="%g" stroke="#5A6270" stroke-width="%g" stroke-linecap="round"/>' % (
            c + math.sin(a) * r * 0.82, cy - math.cos(a) * r * 0.82, c + math.sin(a) * r * 0.95, cy - math.cos(a) * r * 0.95, s * 0.02))
    body += ['<line x1="%g" y1="%g" x2="%g" y2="%g" stroke="#22262E" stroke-width="%g" stroke-linecap="round"/>' % (c, cy, c, cy - r * 0.62, s * 0.035),
             '<circle cx="%g" cy="%g" r="%g" fill="#22262E"/>' % (c, cy, s * 0.04),
             highlight(c - r * 0.35, cy - r * 0.55, r * 0.35, r * 0.12, 0.5)]
    save(rel, s, s, defs, body)

def hand_shapes(s):
    """The pointing hand of the tutorials, fingertip up, in an s x s box."""
    skin, line = "#FFE0C2", "#8A4B2A"
    st = 'stroke="%s" stroke-width="%g"' % (line, s * 0.03)
    return [rrect(s * 0.4, s * 0.06, s * 0.16, s * 0.5, s * 0.08, skin, st),
            '<ellipse cx="%g" cy="%g" rx="%g" ry="%g" fill="%s" %s transform="rotate(-35 %g %g)"/>' % (
                s * 0.3, s * 0.62, s * 0.08, s * 0.16, skin, st, s * 0.3, s * 0.62),
            rrect(s * 0.3, s * 0.42, s * 0.46, s * 0.48, s * 0.14, skin, st),
            rrect(s * 0.4, s * 0.3, s * 0.16, s * 0.2, s * 0.06, skin),
            '<line x1="%g" y1="%g" x2="%g" y2="%g" stroke="%s" stroke-width="%g" stroke-linecap="round"/>' % (
                s * 0.58, s * 0.5, s * 0.58, s * 0.6, line, s * 0.025),
            '<line x1="%g" y1="%g" x2="%g" y2="%g" stroke="%s" stroke-width="%g" stroke-linecap="round"/>' % (
                s * 0.67, s * 0.5, s * 0.67, s * 0.6, line, s * 0.025),
            highlight(s * 0.46, s * 0.16, s * 0.025, s * 0.06, 0.7)]

def simple_icon(rel, kind, s=96):
    hi, mid, lo, dark = PAL[{"close": "red", "check": "green", "settings": "blue", "lock": "gray", "hand": "gold"}[kind]]
    defs = [lin("g", [(0, hi), (1, lo)])]
    body = [shadow(s / 2, s * 0.93, s * 0.3, s * 0.04)]
    if kind in ("close", "check", "settings"):
        body.append('<circle cx="%g" cy="%g" r="%g" fill="url(#g)" stroke="%s" stroke-width="%g"/>' % (s / 2, s / 2, s * 0.42, dark, s * 0.035))
        body.append(highlight(s * 0.42, s * 0.28, s * 0.22, s * 0.08, 0.45))
    if kind == "close":
        body.append('<path d="M%g %g L%g %g M%g %g L%g %g" stroke="#FFFFFF" stroke-width="%g" stroke-linecap="round"/>' % (
            s * 0.35, s * 0.35, s * 0.65, s * 0.65, s * 0.65, s * 0.35, s * 0.35, s * 0.65, s * 0.1))
    elif kind == "check":
        body.append('<path d="M%g %g L%g %g L%g %g" fill="none" stroke="#FFFFFF" stroke-width="%g" stroke-linecap="round" stroke-linejoin="round"/>' % (
            s * 0.3, s * 0.52, s * 0.44, s * 0.66, s * 0.7, s * 0.38, s * 0.1))
    elif kind == "settings":
        pts = []
        for i in range(16):
            a = math.radians(i * 22.5)
            rr = s * (0.27 if i % 2 == 0 else 0.2)
            pts.append("%.1f,%.1f" % (s / 2 + rr * math.cos(a), s / 2 + rr * math.sin(a)))
        body.append('<polygon points="%s" fill="#FFFFFF" stroke="#FFFFFF" stroke-width="%g" stroke-linejoin="round"/>' % (" ".join(pts), s * 0.04))
        body.append('<circle cx="%g" cy="%g" r="%g" fill="%s"/>' % (s / 2, s / 2, s * 0.09, mid))
    elif kind == "lock":
        body += ['<path d="M%g %g L%g %g A%g %g 0 0 1 %g %g L%g %g" fill="none" stroke="%s" stroke-width="%g"/>' % (
                     s * 0.32, s * 0.46, s * 0.32, s * 0.32, s * 0.18, s * 0.18, s * 0.68, s * 0.32, s * 0.68, s * 0.46, lo, s * 0.08),
                 rrect(s * 0.2, s * 0.44, s * 0.6, s * 0.44, s * 0.08, "url(#g)", 'stroke="%s" stroke-width="%g"' % (dark, s * 0.03)),
                 '<circle cx="%g" cy="%g" r="%g" fill="%s"/>' % (s / 2, s * 0.62, s * 0.06, dark),
                 rrect(s * 0.47, s * 0.62, s * 0.06, s * 0.14, s * 0.02, dark),
                 highlight(s * 0.4, s * 0.5, s * 0.14, s * 0.03, 0.5)]
    elif kind == "hand":
        body += hand_shapes(s)
    save(rel, s, s, defs, body)

# ---------------------------------------------------------------- interface pieces
def button(rel, pal, w=240, h=88, label=None, label_size=None):
    hi, mid, lo, dark = PAL[pal]
    defs = [lin("face", [(0, hi), (0.5, mid), (1, lo)]), lin("base", [(0, lo), (1, dark)])]
    r = h * 0.42
    body = [rrect(2, h * 0.1, w - 4, h * 0.88, r, "url(#base)"),
            rrect(2, 2, w - 4, h * 0.84, r, "url(#face)", 'stroke="%s" stroke-width="3"' % dark),
            rrect(w * 0.08, h * 0.1, w * 0.84, h * 0.26, h * 0.13, "#FFFFFF", 'fill-opacity="0.35"')]
    if label:
        size = label_size or h * 0.42
        d_shadow = text_path(label, size, w / 2, h * 0.58 + 3, max_width=w * 0.8)
        d = text_path(label, size, w / 2, h * 0.58, max_width=w * 0.8)
        body += ['<path d="%s" fill="%s" fill-opacity="0.6"/>' % (d_shadow, dark), '<path d="%s" fill="#FFFFFF"/>' % d]
    save(rel, w, h, defs, body)

def panel(rel, w, h, pal="blue", header=False):
    hi, mid, lo, dark = PAL[pal]
    defs = [lin("bg", [(0, "#FFFFFF"), (1, "#E7EEF8")]), lin("frame", [(0, hi), (1, lo)]), lin("head", [(0, mid), (1, lo)])]
    body = [rrect(4, 10, w - 8, h - 12, 36, "#000000", 'fill-opacity="0.25"'),
            rrect(4, 4, w - 8, h - 12, 36, "url(#frame)", 'stroke="%s" stroke-width="4"' % dark),
            rrect(18, 18 + (70 if header else 0), w - 36, h - 40 - (70 if header else 0), 26, "url(#bg)")]
    if header:
        body += ['<path d="M%g %g Q%g %g %g %g L%g %g Q%g %g %g %g L%g %g L%g %g Z" fill="url(#head)"/>' % (
                     18, 82, 18, 18, 50, 18, w - 50, 18, w - 18, 18, w - 18, 82, w - 18, 82, 18, 82),
                 rrect(40, 26, w - 80, 18, 9, "#FFFFFF", 'fill-opacity="0.3"')]
    body.append(rrect(30, 10, w - 60, 10, 5, "#FFFFFF", 'fill-opacity="0.45"'))
    save(rel, w, h, defs, body)

def progress(rel_bg, rel_fill, w=400, h=32):
    save(rel_bg, w, h, [lin("bg", [(0, "#2A2F3A"), (1, "#4A5262")])],
         [rrect(0, 0, w, h, h / 2, "url(#bg)"), rrect(3, 3, w - 6, h - 6, (h - 6) / 2, "none", 'stroke="#000000" stroke-opacity="0.3" stroke-width="2"')])
    hi, mid, lo, dark = PAL["gold"]
    save(rel_fill, w, h, [lin("f", [(0, hi), (0.5, mid), (1, lo)])],
         [rrect(0, 0, w, h, h / 2, "url(#f)"), rrect(h * 0.4, h * 0.15, w - h * 0.8, h * 0.25, h * 0.12, "#FFFFFF", 'fill-opacity="0.5"')])

def toast(rel, w=480, h=80):
    save(rel, w, h, [], [rrect(0, 0, w, h, h / 2, "#101522", 'fill-opacity="0.82"'),
                         rrect(2, 2, w - 4, h - 4, h / 2 - 2, "none", 'stroke="#FFFFFF" stroke-opacity="0.25" stroke-width="2"')])

def ribbon(rel, w=420, h=110, pal="red"):
    hi, mid, lo, dark = PAL[pal]
    defs = [lin("band", [(0, hi), (0.5, mid), (1, lo)])]
    body = ['<polygon points="0,%g %g,%g %g,%g %g,%g 0,%g %g,%g" fill="%s"/>' % (h * 0.3, w * 0.14, h * 0.3, w * 0.14, h * 0.95, 0, h * 0.95, h * 0.95, w * 0.06, h * 0.62, lo),
            '<polygon points="%g,%g %g,%g %g,%g %g,%g %g,%g %g,%g" fill="%s"/>' % (w, h * 0.3, w * 0.86, h * 0.3, w * 0.86, h * 0.95, w, h * 0.95, w, h * 0.95, w * 0.94, h * 0.62, lo),
            '<path d="M%g %g Q%g %g %g %g L%g %g Q%g %g %g %g Z" fill="url(#band)" stroke="%s" stroke-width="3"/>' % (
                w * 0.1, h * 0.12, w * 0.5, h * 0.0, w * 0.9, h * 0.12, w * 0.9, h * 0.78, w * 0.5, h * 0.66, w * 0.1, h * 0.78, dark),
            '<path d="M%g %g Q%g %g %g %g" fill="none" stroke="#FFFFFF" stroke-opacity="0.45" stroke-width="6" stroke-linecap="round"/>' % (
                w * 0.16, h * 0.2, w * 0.5, h * 0.1, w * 0.84, h * 0.2)]
    save(rel, w, h, defs, body)

def spinner(rel, s=96):
    body = []
    for i in range(12):
        a = math.radians(i * 30)
        body.append('<line x1="%g" y1="%g" x2="%g" y2="%g" stroke="#FFFFFF" stroke-opacity="%g" stroke-width="%g" stroke-linecap="round"/>' % (
            s / 2 + math.sin(a) * s * 0.22, s / 2 - math.cos(a) * s * 0.22, s / 2 + math.sin(a) * s * 0.4, s / 2 - math.cos(a) * s * 0.4,
            0.15 + 0.85 * i / 11, s * 0.08))
    save(rel, s, s, [], body)

def background(rel, top, bottom, accent, w=720, h=1334, seed=1):
    import random
    rnd = random.Random(seed)
    defs = [lin("sky", [(0, top), (1, bottom)]), rad("glow", [(0, accent, 0.55), (1, accent, 0)])]
    body = ['<rect width="%d" height="%d" fill="url(#sky)"/>' % (w, h),
            '<ellipse cx="%g" cy="%g" rx="%g" ry="%g" fill="url(#glow)"/>' % (w * 0.5, h * 0.32, w * 0.8, h * 0.35)]
    for i in range(5):
        x0 = rnd.uniform(-200, w)
        body.append('<polygon points="%g,0 %g,0 %g,%g %g,%g" fill="#FFFFFF" fill-opacity="0.05"/>' % (x0, x0 + 80, x0 + 380, h, x0 + 260, h))
    for i in range(26):
        r = rnd.uniform(6, 38)
        body.append('<circle cx="%g" cy="%g" r="%g" fill="#FFFFFF" fill-opacity="%g"/>' % (rnd.uniform(0, w), rnd.uniform(0, h), r, rnd.uniform(0.04, 0.14)))
    body.append('<rect y="%g" width="%d" height="%g" fill="#000000" fill-opacity="0.18"/>' % (h * 0.88, w, h * 0.12))
    save(rel, w, h, defs, body)

# ---------------------------------------------------------------- the table
def table():
    W, H = 600, 1100
    save("En/Table/Cloth", W, H, [rad("felt", [(0, "#3FBF6A"), (0.7, "#1F8A45"), (1, "#136332")], 0.5, 0.45, 0.7)],
         ['<rect width="%d" height="%d" fill="url(#felt)"/>' % (W, H),
          '<line x1="0" y1="%g" x2="%d" y2="%g" stroke="#FFFFFF" stroke-opacity="0.25" stroke-width="3"/>' % (H * 0.75, W, H * 0.75),
          '<path d="M%g %g A%g %g 0 0 0 %g %g" fill="none" stroke="#FFFFFF" stroke-opacity="0.25" stroke-width="3"/>' % (W * 0.35, H * 0.75, W * 0.15, W * 0.15, W * 0.65, H * 0.75),
          '<circle cx="%g" cy="%g" r="5" fill="#FFFFFF" fill-opacity="0.5"/>' % (W / 2, H * 0.25),
          '<circle cx="%g" cy="%g" r="5" fill="#FFFFFF" fill-opacity="0.5"/>' % (W / 2, H * 0.75)])
    RW, RH, t = 680, 1180, 40
    defs = [lin("wood", [(0, "#A0582A"), (0.5, "#7A3E14"), (1, "#4E2408")], 0, 0, 1, 1),
            lin("cush", [(0, "#2BAA58"), (1, "#14622F")])]
    body = ['<path d="M24 0 H%g Q%g 0 %g 24 V%g Q%g %g %g %g H24 Q0 %g 0 %g V24 Q0 0 24 0 Z M%g %g V%g H%g V%g Z" fill="url(#wood)" fill-rule="evenodd"/>' % (
                RW - 24, RW, RW, RH - 24, RW, RH, RW - 24, RH, RH, RH - 24, t, t, RH - t, RW - t, t),
            '<path d="M%g %g H%g V%g H%g Z" fill="none" stroke="url(#cush)" stroke-width="12"/>' % (t + 6, t + 6, RW - t - 6, RH - t - 6, t + 6),
            rrect(6, 6, RW - 12, 12, 6, "#FFFFFF", 'fill-opacity="0.18"')]
    for i in range(1, 4):
        for x in (t / 2, RW - t / 2):
            body.append('<circle cx="%g" cy="%g" r="5" fill="#F5E6C8"/>' % (x, RH * i / 4))
    for x in (RW * 0.25, RW * 0.5, RW * 0.75):
        for y in (t / 2, RH - t / 2):
            body.append('<circle cx="%g" cy="%g" r="5" fill="#F5E6C8"/>' % (x, y))
    save("En/Table/Rail", RW, RH, defs, body)
    save("En/Table/Pocket", 80, 80, [rad("hole", [(0, "#000000"), (0.8, "#101010"), (1, "#2A2A2A")])],
         ['<circle cx="40" cy="40" r="38" fill="#3A3F46"/>', '<circle cx="40" cy="40" r="33" fill="url(#hole)"/>',
          '<path d="M16 28 A28 28 0 0 1 52 12" fill="none" stroke="#FFFFFF" stroke-opacity="0.25" stroke-width="4" stroke-linecap="round"/>'])
    CW, CH = 40, 900
    save("En/Table/Cue", CW, CH, [lin("shaft", [(0, "#F3D9A4"), (0.6, "#D9A55B"), (1, "#8A4B1F")]),
                                  lin("round", [(0, "#FFFFFF", 0.5), (0.5, "#FFFFFF", 0), (1, "#000000", 0.25)], 0, 0, 1, 0)],
         ['<polygon points="%g,0 %g,0 %g,%g %g,%g" fill="url(#shaft)"/>' % (CW * 0.4, CW * 0.6, CW * 0.95, CH, CW * 0.05, CH),
          '<rect x="%g" y="0" width="%g" height="14" fill="#3AA7E0"/>' % (CW * 0.4, CW * 0.2),
          '<rect x="%g" y="14" width="%g" height="20" fill="#FFFFFF"/>' % (CW * 0.39, CW * 0.22),
          '<polygon points="%g,%g %g,%g %g,%g %g,%g" fill="#2A1608"/>' % (CW * 0.15, CH * 0.66, CW * 0.85, CH * 0.66, CW * 0.95, CH, CW * 0.05, CH),
          '<rect x="0" y="%g" width="%d" height="10" fill="#D9B04A"/>' % (CH * 0.66 - 5, CW),
          '<polygon points="%g,0 %g,0 %g,%g %g,%g" fill="url(#round)"/>' % (CW * 0.4, CW * 0.6, CW * 0.95, CH, CW * 0.05, CH)])
    ring = ['<circle cx="32" cy="32" r="28" fill="#FFFFFF" fill-opacity="0.15"/>']
    for i in range(10):
        a0, a1 = math.radians(i * 36), math.radians(i * 36 + 22)
        ring.append('<path d="M%g %g A28 28 0 0 1 %g %g" fill="none" stroke="#FFFFFF" stroke-width="3" stroke-linecap="round"/>' % (
            32 + 28 * math.cos(a0), 32 + 28 * math.sin(a0), 32 + 28 * math.cos(a1), 32 + 28 * math.sin(a1)))
    save("En/Table/AimRing", 64, 64, [], ring)

BALL_COLORS = {1: "#F7C600", 2: "#1F5FD1", 3: "#E0261B", 4: "#6B2FB3", 5: "#FF7A00", 6: "#1E9A4A", 7: "#8A2B12", 8: "#1A1A1A"}

def shade(hex_, f):
    h = hex_.lstrip("#")
    r, g, b = (int(h[i:i + 2], 16) for i in (0, 2, 4))
    if f < 1:
        r, g, b = (int(v * f) for v in (r, g, b))
    else:
        r, g, b = (int(v + (255 - v) * (f - 1)) for v in (r, g, b))
    return "#%02X%02X%02X" % (r, g, b)

def ball(n, s=64):
    c, R = s / 2, s * 0.46
    ivory = ("#FFFFFA", "#F1ECDD", "#B9B29E")
    col = BALL_COLORS[n if n <= 8 else n - 8] if n > 0 else None
    solid = n > 0 and n <= 8
    body_cols = (shade(col, 1.35), col, shade(col, 0.55)) if solid else ivory
    defs = [rad("body", [(0, body_cols[0]), (0.55, body_cols[1]), (1, body_cols[2])], 0.38, 0.32, 0.78)]
    body = [shadow(c + s * 0.03, c + s * 0.05, R, R, 0.25),
            '<circle cx="%g" cy="%g" r="%g" fill="url(#body)"/>' % (c, c, R)]
    if n > 8:
        defs.append(rad("band", [(0, shade(col, 1.35)), (0.55, col), (1, shade(col, 0.55))], 0.38, 0.32, 0.78))
        hb = R * 0.55
        x = math.sqrt(R * R - hb * hb)
        body.append('<path d="M%g %g L%g %g A%g %g 0 0 1 %g %g L%g %g A%g %g 0 0 1 %g %g Z" fill="url(#band)"/>' % (
            c - x, c - hb, c + x, c - hb, R, R, c + x, c + hb, c - x, c + hb, R, R, c - x, c - hb))
    if n > 0:
        body.append('<circle cx="%g" cy="%g" r="%g" fill="#FFFFFF" stroke="#000000" stroke-opacity="0.12" stroke-width="1"/>' % (c, c, R * 0.42))
        body.append('<path d="%s" fill="#1A1A1A"/>' % text_path(str(n), R * (0.58 if n < 10 else 0.5), c, c + R * 0.21, max_width=R * 0.72))
    else:
        body.append('<circle cx="%g" cy="%g" r="%g" fill="#E2262A" fill-opacity="0.85"/>' % (c + R * 0.35, c + R * 0.3, R * 0.08))
    # Rim shade on the lower right and a soft reflection on the upper left.
    body += ['<path d="M%g %g A%g %g 0 0 1 %g %g A%g %g 0 0 0 %g %g Z" fill="#000000" fill-opacity="0.18"/>' % (
                 c + R, c, R, R, c, c + R, R * 1.1, R * 1.1, c + R, c),
             highlight(c - R * 0.32, c - R * 0.42, R * 0.3, R * 0.17, 0.8)]
    save("En/Balls/Ball%d" % n, s, s, defs, body)

# ---------------------------------------------------------------- cue controls and their hints
# Drawn at the size they are shown at (canvas pixels, or 55 px per world unit on the table): a
# small picture stretched to hundreds of pixels turns blurry and blocky.
def arc(cx, cy, r, a0, a1):
    """Path data of a circular arc from angle a0 to a1 (degrees, clockwise on screen)."""
    x0, y0 = cx + r * math.cos(math.radians(a0)), cy + r * math.sin(math.radians(a0))
    x1, y1 = cx + r * math.cos(math.radians(a1)), cy + r * math.sin(math.radians(a1))
    return "M%.1f %.1f A%g %g 0 %d 1 %.1f %.1f" % (x0, y0, r, r, 1 if (a1 - a0) % 360 > 180 else 0, x1, y1)

def chevron(cx, cy, a, w, h):
    """Points of an arrowhead at (cx, cy) pointing along angle a (degrees), w wide and h long."""
    ca, sa = math.cos(math.radians(a)), math.sin(math.radians(a))
    tip = (cx + ca * h / 2, cy + sa * h / 2)
    back = (cx - ca * h / 2, cy - sa * h / 2)
    l = (back[0] - sa * w / 2, back[1] + ca * w / 2)
    r = (back[0] + sa * w / 2, back[1] - ca * w / 2)
    return "%.1f,%.1f %.1f,%.1f %.1f,%.1f" % (tip[0], tip[1], l[0], l[1], r[0], r[1])

def spin_pad(rel, s=460):
    # The spin joystick's pad: the knob (a cue ball, 120 px) travels up to 90 px from the centre, so
    # the inner circle marks where its edge stops; the outer arrows show the four spins.
    c = s / 2
    defs = [rad("face", [(0, "#24497E", 0.55), (0.65, "#0E2244", 0.55), (1, "#06122A", 0.4)])]
    body = ['<circle cx="%g" cy="%g" r="%g" fill="url(#face)"/>' % (c, c, c - 4),
            '<circle cx="%g" cy="%g" r="%g" fill="none" stroke="#FFFFFF" stroke-opacity="0.35" stroke-width="3"/>' % (c, c, c - 4)]
    for i in range(24):
        a0 = i * 15 + 2
        body.append('<path d="%s" fill="none" stroke="#FFFFFF" stroke-width="6" stroke-linecap="round"/>' % arc(c, c, c - 18, a0, a0 + 9))
    body += ['<circle cx="%g" cy="%g" r="150" fill="#FFFFFF" fill-opacity="0.07" stroke="#FFFFFF" stroke-opacity="0.45" stroke-width="3"/>' % (c, c),
             '<path d="M%g %g H%g M%g %g H%g M%g %g V%g M%g %g V%g" stroke="#FFFFFF" stroke-opacity="0.3" stroke-width="2"/>' % (
                 c - 146, c, c - 20, c + 20, c, c + 146, c, c - 146, c - 20, c, c + 20, c + 146),
             '<circle cx="%g" cy="%g" r="5" fill="#FFFFFF" fill-opacity="0.6"/>' % (c, c)]
    for a in (-90, 0, 90, 180):
        x, y = c + 184 * math.cos(math.radians(a)), c + 184 * math.sin(math.radians(a))
        body.append('<polygon points="%s" fill="#FFFFFF" fill-opacity="0.9" stroke="#0B1A33" stroke-opacity="0.5" stroke-width="2" stroke-linejoin="round"/>' % chevron(x, y, a, 34, 22))
    save(rel, s, s, defs, body)

def move_tips(rel_ring, rel_glow, s=132, g=88):
    # Ball in hand: a dashed ring with four arrows round the cue ball (2.4 table units), and the glow
    # under it while it is dragged (1.6 units). The ball itself is 54 px across.
    c = s / 2
    body = ['<circle cx="%g" cy="%g" r="38" fill="#FFFFFF" fill-opacity="0.12"/>' % (c, c)]
    for i in range(12):
        a0 = i * 30 + 4
        body.append('<path d="%s" fill="none" stroke="#0B3D1F" stroke-opacity="0.45" stroke-width="6" stroke-linecap="round"/>' % arc(c, c, 38, a0, a0 + 18))
        body.append('<path d="%s" fill="none" stroke="#FFFFFF" stroke-width="3.5" stroke-linecap="round"/>' % arc(c, c, 38, a0, a0 + 18))
    for a in (-90, 0, 90, 180):
        x, y = c + 54 * math.cos(math.radians(a)), c + 54 * math.sin(math.radians(a))
        body.append('<polygon points="%s" fill="#FFFFFF" stroke="#0B3D1F" stroke-opacity="0.6" stroke-width="2.5" stroke-linejoin="round"/>' % chevron(x, y, a, 22, 15))
    save(rel_ring, s, s, [], body)
    c = g / 2
    save(rel_glow, g, g, [rad("glow", [(0, "#FFFFFF", 0.85), (0.55, "#FFE27A", 0.55), (1, "#FFC928", 0)])],
         ['<circle cx="%g" cy="%g" r="%g" fill="url(#glow)"/>' % (c, c, c),
          '<circle cx="%g" cy="%g" r="%g" fill="none" stroke="#FFE27A" stroke-opacity="0.9" stroke-width="3"/>' % (c, c, c - 8)])

def hint_pull_down(rel, w=120, h=240):
    # Beside the power slider's handle: the finger on the handle and the way to pull it.
    hi, mid, lo, dark = PAL["gold"]
    defs = [lin("shaft", [(0, hi), (0.5, mid), (1, lo)])]
    x0, x1 = w * 0.38, w * 0.62
    body = [shadow(w / 2 + 3, h - 8, w * 0.3, 6, 0.25),
            '<path d="M%g %g H%g V%g H%g L%g %g L%g %g H%g Z" fill="url(#shaft)" stroke="%s" stroke-width="4" stroke-linejoin="round"/>' % (
                x0, 60, x1, h - 70, w * 0.86, w / 2, h - 12, w * 0.14, h - 70, x0, dark),
            rrect(x0 + 5, 66, 6, h - 150, 3, "#FFFFFF", 'fill-opacity="0.5"')]
    body.append('<g transform="translate(%g 0)">%s</g>' % ((w - 96) / 2 + 6, "".join(hand_shapes(96))))
    save(rel, w, h, defs, body)

def hint_back_spin(rel, s=112):
    # The spin step: the cue ball struck low, and the path it takes with back spin: out, then back.
    hi, mid, lo, dark = PAL["gold"]
    cx, cy, R = s * 0.4, s * 0.64, s * 0.27
    defs = [rad("body", [(0, "#FFFFFA"), (0.55, "#F1ECDD"), (1, "#B9B29E")], 0.38, 0.32, 0.78)]
    hook = "M%g %g V%g Q%g %g %g %g H%g Q%g %g %g %g V%g" % (
        cx, cy - R - 4, s * 0.16, cx, s * 0.06, cx + 12, s * 0.06, s * 0.74, s * 0.84, s * 0.06, s * 0.84, s * 0.18, s * 0.6)
    body = ['<path d="%s" fill="none" stroke="%s" stroke-width="11" stroke-linecap="round" stroke-linejoin="round"/>' % (hook, dark),
            '<path d="%s" fill="none" stroke="%s" stroke-width="6" stroke-linecap="round" stroke-linejoin="round"/>' % (hook, mid),
            '<polygon points="%s" fill="%s" stroke="%s" stroke-width="2.5" stroke-linejoin="round"/>' % (
                chevron(s * 0.84, s * 0.66, 90, 26, 20), mid, dark),
            shadow(cx + 2, cy + 4, R, R, 0.25),
            '<circle cx="%g" cy="%g" r="%g" fill="url(#body)"/>' % (cx, cy, R),
            '<circle cx="%g" cy="%g" r="%g" fill="#E2262A" stroke="#FFFFFF" stroke-width="2"/>' % (cx, cy + R * 0.55, R * 0.2),
            highlight(cx - R * 0.32, cy - R * 0.42, R * 0.3, R * 0.17, 0.8)]
    save(rel, s, s, defs, body)

def hint_bubble(rel, w, h):
    # A caption bubble whose tail points left, at the power slider.
    t = 16
    body = ['<path d="M%g %g H%g Q%g %g %g %g V%g Q%g %g %g %g H%g Q%g %g %g %g V%g L%g %g L%g %g V%g Q%g %g %g %g Z" '
            'fill="#101522" fill-opacity="0.88" stroke="#FFE27A" stroke-opacity="0.85" stroke-width="3" stroke-linejoin="round"/>' % (
                t + 20, 2, w - 22, w - 2, 2, w - 2, 22, h - 22, w - 2, h - 2, w - 22, h - 2, t + 20, t, h - 2, t, h - 22,
                h / 2 + 12, 2, h / 2, t, h / 2 - 12, 22, t, 2, t + 20, 2),
            rrect(t + 14, 8, w - t - 36, 6, 3, "#FFFFFF", 'fill-opacity="0.12"')]
    save(rel, w, h, [], body)

def select_frame(rel, w, h):
    # The chosen game's frame in the red packet view's chooser: a gold border, open in the middle so
    # the game's icon under it stays visible.
    body = [rrect(4, 4, w - 8, h - 8, 22, "none", 'stroke="#FFD54A" stroke-width="8"'),
            rrect(12, 12, w - 24, h - 24, 16, "none", 'stroke="#FFF3B0" stroke-opacity="0.7" stroke-width="3"')]
    save(rel, w, h, [], body)

def control_art():
    select_frame("En/UI/SelectFrame", 206, 236)
    spin_pad("En/Table/SpinPad")
    move_tips("En/Table/MoveTips", "En/Table/MoveTipsGlow")
    hint_pull_down("En/UI/HintPullDown")
    hint_back_spin("En/UI/HintBackSpin")
    hint_bubble("En/UI/HintBubble", 300, 104)
    hint_bubble("En/UI/HintBubbleWide", 440, 116)

# ---------------------------------------------------------------- worded buttons, per language
WORDS = {
    "Fill": {"En": "FILL IN", "PT": "PREENCHER", "Es": "RELLENAR", "Fr": "REMPLIR", "De": "AUSFÜLLEN", "JP": "入力する",
             "Ru": "ЗАПОЛНИТЬ", "Vi": "ĐIỀN", "Thai": "กรอก", "Br": "PREENCHER", "MX": "LLENAR",
             "IDN": "ISI", "TW": "填寫", "Kr": "입력", "Phi": "PUNAN"},
    "REBIND": {"En": "REBIND", "PT": "VINCULAR", "Es": "VINCULAR", "Fr": "RELIER", "De": "VERKNÜPFEN", "JP": "再連携",
               "Ru": "ПРИВЯЗАТЬ", "Vi": "LIÊN KẾT LẠI", "Thai": "ผูกใหม่", "Br": "VINCULAR", "MX": "VINCULAR",
               "IDN": "TAUTKAN", "TW": "重新綁定", "Kr": "다시 연결", "Phi": "I-LINK MULI"},
}

def gift_page(i, pal):
    hi, mid, lo, dark = PAL[pal]
    g = "En/G%d/" % i
    background(g + "Gamebg", shade(lo, 0.6), shade(dark, 0.5), hi, seed=10 + i)
    s = 160
    save(g + "Game", s, s, [lin("tile", [(0, hi), (1, lo)], 0, 0, 1, 1)],
         [rrect(6, 10, s - 12, s - 12, 34, "#000000", 'fill-opacity="0.25"'),
          rrect(6, 4, s - 12, s - 12, 34, "url(#tile)", 'stroke="%s" stroke-width="4"' % dark),
          '<circle cx="%g" cy="%g" r="%g" fill="#FFFFFF" fill-opacity="0.9"/>' % (s * 0.5, s * 0.46, s * 0.24),
          '<polygon points="%s" fill="%s"/>' % (star(s * 0.5, s * 0.47, s * 0.17, s * 0.07), mid),
          rrect(s * 0.16, s * 0.12, s * 0.68, s * 0.1, s * 0.05, "#FFFFFF", 'fill-opacity="0.35"')])
    save(g + "RewardBg", 600, 220, [lin("bg", [(0, "#FFFFFF"), (1, shade(hi, 1.4))])],
         [rrect(4, 8, 592, 208, 28, "#000000", 'fill-opacity="0.2"'), rrect(4, 4, 592, 206, 28, "url(#bg)", 'stroke="%s" stroke-width="4"' % mid),
          rrect(24, 24, 160, 170, 20, shade(hi, 1.2), 'stroke="%s" stroke-opacity="0.4" stroke-width="2"' % mid)])
    button(g + "BtnSprite", pal)
    save(g + "smallicon", 64, 64, [lin("g", [(0, hi), (1, lo)])],
         ['<circle cx="32" cy="32" r="28" fill="url(#g)" stroke="%s" stroke-width="3"/>' % dark,
          '<polygon points="%s" fill="#FFFFFF"/>' % star(32, 33, 16, 7), highlight(26, 20, 12, 5, 0.4)])
    # A small heap of diamonds, the page's reward.
    s = 160
    hi2, mid2, lo2, dark2 = PAL["diamond"]
    body = [shadow(s / 2, s * 0.88, s * 0.4, s * 0.06)]
    for (cx, cy, k) in ((0.32, 0.62, 0.8), (0.68, 0.62, 0.8), (0.5, 0.44, 1.0)):
        x, y, w = s * cx, s * cy, s * 0.3 * k
        body += ['<polygon points="%g,%g %g,%g %g,%g %g,%g" fill="url(#c)" stroke="%s" stroke-width="3" stroke-linejoin="round"/>' % (
                     x - w * 0.5, y - w * 0.2, x - w * 0.25, y - w * 0.55, x + w * 0.25, y - w * 0.55, x + w * 0.5, y - w * 0.2, dark2),
                 '<polygon points="%g,%g %g,%g %g,%g" fill="url(#p)" stroke="%s" stroke-width="3" stroke-linejoin="round"/>' % (
                     x - w * 0.5, y - w * 0.2, x + w * 0.5, y - w * 0.2, x, y + w * 0.6, dark2),
                 '<polygon points="%g,%g %g,%g %g,%g" fill="#FFFFFF" fill-opacity="0.45"/>' % (x - w * 0.25, y - w * 0.5, x - w * 0.05, y - w * 0.2, x - w * 0.42, y - w * 0.2)]
    save(g + "DiaReward", s, s, [lin("c", [(0, hi2), (1, mid2)]), lin("p", [(0, mid2), (1, lo2)])], body)

def main():
    coin("En/P1/Coin", "green", emb_glyph("$", 0.46))
    coin("En/P2/Coin", "orange", emb_gift)
    coin("En/P3/Coin", "orange", emb_bitcoin)
    coin("En/P2/EffectCoin", "gold", emb_star)
    diamond("En/P1/EffectCoin")
    diamond("En/P1/CentreLogo", 256)
    coin("En/P2/CentreLogo", "gold", emb_star, 256)
    diamond("En/P1/SignOnlineDA", 128, badge="clock")
    coin("En/Icons/Coin", "gold", emb_star)
    coin("En/Icons/Bitcoin", "orange", emb_bitcoin)
    diamond("En/Icons/Diamond")
    cash_note("En/Icons/CashNote")
    wallet("En/Icons/Wallet")
    gift_card("En/Icons/GiftCard")
    phone("En/Icons/Phone")
    chest("En/Icons/Chest")
    chest("En/Icons/ChestOpen", open_=True)
    red_packet("En/Icons/RedPacket")
    red_packet("En/Rain/CentreLogo")
    calendar("En/Icons/Calendar")
    timer("En/Icons/Timer")
    for k in ("close", "check", "settings", "lock", "hand"):
        simple_icon("En/Icons/" + k.capitalize(), k)
    # Prize-panel bubbles: the phone prize and the gift card.
    for rel, draw in (("En/P1/icon_003", phone), ("En/P2/icon_003", gift_card)):
        draw(rel)
    for pal, name in (("green", "ButtonGreen"), ("orange", "ButtonOrange"), ("blue", "ButtonBlue"), ("gray", "ButtonGray"),
                      ("red", "ButtonRed"), ("purple", "ButtonPurple")):
        button("En/UI/" + name, pal)
    button("En/P1/GetBtn", "green")
    button("En/P1/AdGetBtn", "orange")
    panel("En/UI/Panel", 600, 400)
    panel("En/UI/PopupFrame", 640, 820, "orange", header=True)
    progress("En/UI/ProgressBg", "En/UI/ProgressFill")
    toast("En/UI/Toast")
    ribbon("En/UI/Ribbon")
    spinner("En/UI/Spinner")
    background("En/Backgrounds/Bg0", "#1B3B6F", "#0B1A33", "#3FA9FF", seed=1)
    background("En/Backgrounds/Bg1", "#4A1B6F", "#1A0B33", "#C46BFF", seed=2)
    background("En/Backgrounds/Bg2", "#0F5A4A", "#06261F", "#3FFFC0", seed=3)
    table()
    control_art()
    for n in range(16):
        ball(n)
    gift_page(0, "blue")
    gift_page(1, "purple")
    for name, words in WORDS.items():
        for lang, word in words.items():
            button("%s/24hActivity/%s" % (lang, name), "orange" if name == "Fill" else "blue", label=word)

main()
