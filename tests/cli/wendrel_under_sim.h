#pragma once

// A fresh working directory per test and wendrel run in it against virtual boards.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/kept_dir.h"
#include "tests/support/sim_run.h"

namespace qv20test {

class WendrelUnderSim : public ::testing::Test {
  protected:
    using Words = std::vector<std::string>;

    void SetUp() override { dir_ = make_temp_dir(); }
    void TearDown() override { qv20test::remove_unless_failed(dir_); }

    // wendrel with `args` under the virtual board host serving `script`.
    SimResult run(const std::string& script, const Words& args, const Words& sim_args = {}) {
        SimRun sim;
        sim.script = script;
        sim.workdir = dir_;
        sim.command = {WENDREL_PATH};
        sim.command.insert(sim.command.end(), args.begin(), args.end());
        sim.extra_sim_args = sim_args;
        return run_under_sim(sim);
    }
    void put(const std::string& name, const std::string& bytes) { write_file(path(name), bytes); }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    std::string dir_;
};

}  // namespace qv20test
