/*
 * Runs the engine probe as the child of the simulated boards and reads the recorded transfers
 * back. Each run uses the test's own directory, so files put there beforehand are at hand for the
 * script and the probe. The two filters keep recorded order, so tests can compare whole sequences.
 */
#include "tests/engine/engine_fixture.h"

qv20test::SimResult BoardTest::engine(const std::string& script, std::vector<std::string> words,
                                      std::vector<std::string> sim_args) {
    qv20test::SimRun run;
    run.script = script;
    run.workdir = dir;
    run.command = {ENGINE_PROBE};
    run.command.insert(run.command.end(), words.begin(), words.end());
    // As many boards as the script lists, none for an empty list.
    run.extra_sim_args = {"--boards", "0"};
    // The caller's arguments come after the default board count, so a test's own follow it on the
    // command line.
    run.extra_sim_args.insert(run.extra_sim_args.end(), sim_args.begin(), sim_args.end());
    return qv20test::run_under_sim(run);
}

std::vector<int> lengths(const qv20test::SimResult& r, const std::string& kind, int board) {
    std::vector<int> result;
    for (const auto& t : r.of_kind(kind, board)) {
        result.push_back(t["length"].get<int>());
    }
    return result;
}

std::vector<std::string> out_data(const qv20test::SimResult& r, int length, int board) {
    std::vector<std::string> result;
    for (const auto& t : r.of_kind("bulk_out", board)) {
        if (t["length"].get<int>() == length) {
            result.push_back(t["data"].get<std::string>());
        }
    }
    return result;
}
