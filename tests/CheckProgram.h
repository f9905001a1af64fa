#pragma once

#include <cstddef>
#include <functional>
#include <string>

// The frame of a check program that a driver runs under Wine: it says before
// each step which case it is on, so the driver can name the case of a crash
// or a hang, and it ends at once on a fault, saying so.
//
// <program> <seed> <from> <count> [step [progress file]]   cases from, from + step, ...
// <program> --save <seed> <case> <file>                  (the case's bytes, to look into)
class CheckProgram {
public:
    struct Range {
        unsigned seed = 0;
        size_t from = 0;
        size_t count = 0;
        size_t step = 1;
    };

    // Reads the command line; false (usage said) when it is neither form.
    bool readArguments(int argc, char** argv, const char* name);
    bool wantsSave() const { return save_; }
    const Range& getRange() const { return range_; }
    const std::string& getSavePath() const { return savePath_; }

    // Opens the progress file, installs the fault line; false (said) without a device.
    bool start();
    void finish();

    // One line to standard output and the progress file, on its way before the next step.
    static void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // The case that a fault line names.
    static void setCurrent(size_t k);

    // The shared corpus, seen from a check program's folder (<repo>\build-*\tests\<check>); empty when absent.
    static std::string corpus();
    static bool writeFile(const std::string& path, const char* data, size_t size);
    // Every file below a folder whose name passes the test, by its path below the folder.
    static void findFiles(const std::string& folder, const std::function<bool(const std::string&)>& wanted,
                          const std::function<void(const std::string& below, const std::string& path)>& found);

private:
    Range range_;
    bool save_ = false;
    std::string savePath_;
    std::string progressPath_;
};
