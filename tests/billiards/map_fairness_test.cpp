// Every shipped map is a fair level: played headless with the real balls, table and physics, a simple
// search over aim lines and powers clears it. Each candidate shot is tried on a fresh copy of the
// table (the "lab"), and the first that pockets a ball without a foul is played.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "billiards_fixture.hpp"
#include "platform/core/context.hpp"

namespace billiards_test {
namespace {

using platform::Vec3;

struct LabBall {
    int id = 0;      // ball template index
    Vec3 pos{};
};

struct LabResult {
    std::vector<LabBall> left;  // object balls still on the table, at rest
    Vec3 cue{};
    bool foul = false;
    int pocketed = 0;
    bool settled = false;
};

class MapFairness : public BilliardsTest, public ::testing::WithParamInterface<std::string> {
protected:
    /// Plays one shot on a fresh table: cue ball at `cue`, shot along `dir` with power `power`.
    LabResult simulate(int table_id, Vec3 cue, const std::vector<LabBall>& balls, Vec3 dir, float power) {
        auto& templates = ctx().templates();
        platform::Node* table = templates.instantiate(std::string_view("Table" + std::to_string(table_id)), nullptr);
        platform::Node& lab = ctx().tree().create_node("Lab");
        std::vector<OV_Ball*> all;
        auto add = [&](int id, Vec3 p) {
            platform::Node* n = templates.instantiate(std::string_view("Ball" + std::to_string(id)), &lab);
            n->set_world_position(p);
            all.push_back(n->get<OV_Ball>());
        };
        add(0, cue);
        all[0]->Main = true;
        for (auto& b : balls) add(b.id, b.pos);
        all[0]->Shoot(dir, power * 50.0f);
        LabResult r;
        for (int f = 0; f < 60 * 40; ++f) {
            frames(1);
            bool moving = false;
            for (OV_Ball* b : all) moving = moving || b->GetIsMove();
            if (!moving) {
                r.settled = true;
                break;
            }
        }
        r.foul = all[0]->IsPockets();
        r.cue = all[0]->node().world_position();
        for (size_t i = 1; i < all.size(); ++i) {
            if (all[i]->IsPockets())
                ++r.pocketed;
            else
                r.left.push_back({balls[i - 1].id, all[i]->node().world_position()});
        }
        lab.destroy();
        if (table) table->destroy();
        frames(1);
        return r;
    }
};

TEST_P(MapFairness, IsClearable) {
    auto doc = ctx().resources().json("Maps/" + GetParam());
    ASSERT_TRUE(doc.has_value());
    int table_id = std::stoi((*doc)["tableId"].dump());
    const auto& entries = (*doc)["ball"];
    ASSERT_GE(entries.size(), 2u) << "a map needs the cue ball and at least one object ball";
    auto vec = [](const nlohmann::ordered_json& a) { return Vec3{a[0].get<float>(), a[1].get<float>(), a[2].get<float>()}; };
    Vec3 cue = vec(entries[0]["pos"]);
    std::vector<LabBall> balls;
    for (size_t i = 1; i < entries.size(); ++i) balls.push_back({entries[i]["id"].get<int>(), vec(entries[i]["pos"])});

    // The pockets of the table template, in order.
    std::vector<Vec3> pockets;
    {
        platform::Node* t = ctx().templates().instantiate(std::string_view("Table" + std::to_string(table_id)), nullptr);
        ASSERT_NE(t, nullptr);
        for (platform::Node* p : t->get<OV_Table>()->GetPockets()) pockets.push_back(p->world_position());
        t->destroy();
        frames(1);
    }

    int shots = 0;
    while (!balls.empty() && shots < 30) {
        ++shots;
        // Candidate aims: the ghost-ball line of every (ball, pocket) pair, best cut first.
        struct Aim {
            Vec3 dir;
            float quality;
        };
        std::vector<Aim> aims;
        for (auto& b : balls)
            for (Vec3 p : pockets) {
                Vec3 to_pocket = (p - b.pos).normalized();
                Vec3 ghost = b.pos - to_pocket * 0.98f;
                Vec3 dir = (ghost - cue).normalized();
                float cut = dot(dir, to_pocket);
                if (cut <= 0.15f) continue;
                aims.push_back({dir, cut / (1.0f + 0.05f * ((ghost - cue).length() + (p - b.pos).length()))});
            }
        std::sort(aims.begin(), aims.end(), [](const Aim& a, const Aim& b) { return a.quality > b.quality; });
        if (aims.size() > 10) aims.resize(10);
        std::optional<LabResult> chosen, fallback;
        for (const Aim& a : aims) {
            for (float power : {0.3f, 0.5f, 0.75f}) {
                LabResult r = simulate(table_id, cue, balls, a.dir, power);
                if (getenv("LAB_DEBUG")) printf("shot %d power %.2f pocketed %d foul %d left %zu settled %d frame %lu\n", shots, power, r.pocketed, r.foul, r.left.size(), r.settled, (unsigned long)ctx().tree().frame_count());
                ASSERT_TRUE(r.settled) << GetParam() << ": a shot never came to rest";
                if (!r.foul && r.pocketed > 0) {
                    chosen = r;
                    break;
                }
                if (!r.foul && !fallback) fallback = r;
            }
            if (chosen) break;
        }
        if (!chosen) {
            // No pocket this turn: break the cluster up and look again from the new layout.
            if (!fallback) fallback = simulate(table_id, cue, balls, Vec3{0.3f, 1, 0}.normalized(), 0.9f);
            chosen = fallback;
        }
        balls = chosen->left;
        cue = chosen->foul ? OV_Ball::kParkPosition : chosen->cue;
    }
    EXPECT_TRUE(balls.empty()) << GetParam() << ": " << balls.size() << " object balls left after " << shots
                               << " shots";
}

std::vector<std::string> all_maps() {
    std::vector<std::string> out;
    for (int i = 1; i <= 30; ++i) out.push_back(fmt::format("Normal{:02d}", i));
    for (int i = 1; i <= 10; ++i) out.push_back(fmt::format("Boss{:02d}", i));
    for (int i = 1; i <= 10; ++i) out.push_back(fmt::format("Reward{:02d}", i));
    return out;
}

INSTANTIATE_TEST_SUITE_P(Shipped, MapFairness, ::testing::ValuesIn(all_maps()),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

TEST_F(BilliardsTest, PoolsListEveryShippedMap) {
    const std::pair<const char*, size_t> pools[] = {{"Configs/NormalMapPool", 30}, {"Configs/BossMapPool", 10},
                                                    {"Configs/RewardLevelModel", 10}};
    for (auto [name, size] : pools) {
        auto doc = ctx().resources().json(name);
        ASSERT_TRUE(doc.has_value()) << name;
        ASSERT_EQ(doc->size(), size) << name;
        for (auto& e : *doc) EXPECT_TRUE(ctx().resources().locate("Maps/" + e["LevelId"].get<std::string>())) << name;
    }
}

}  // namespace
}  // namespace billiards_test
