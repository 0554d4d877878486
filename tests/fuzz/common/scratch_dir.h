#pragma once

// The targets that read and write files in the working directory run each input inside a
// scratch folder of their own, on a memory-backed file system where there is one. The engine's
// messages are dropped. Between inputs the working directory is libFuzzer's again, so that it
// can write to a corpus folder given as a relative path.

namespace qv20fuzz {

class InScratchDir {
  public:
    // Creates the folder on first use (removed when the process exits) and enters it.
    explicit InScratchDir(const char* name);
    // Returns to the directory the input began in.
    ~InScratchDir();

    InScratchDir(const InScratchDir&) = delete;
    InScratchDir& operator=(const InScratchDir&) = delete;
};

}  // namespace qv20fuzz
