#pragma once

#include "TextureBudget.h"
#include "archive/PlugInReader.h"
#include "modeller/model/xfile/XNameIndex.h"

#include <string>
#include <vector>

// The plug-in archive that a load's textures come from: opened, and its entry
// names indexed, on the first read and never again, so that each name costs one
// lookup however many entries the archive holds. Names are compared as the
// archive's own lookup compares them: ASCII letters regardless of case, the
// first entry of a name taken.
class TextureArchive {
public:
    // Entries past this count are not looked at (the most a plain zip directory holds).
    static const size_t kMaxEntries = 65535;

    explicit TextureArchive(const std::string& path);
    TextureArchive(const TextureArchive&) = delete;
    TextureArchive& operator=(const TextureArchive&) = delete;

    // False when the path is no plug-in archive; the reader logs why, once.
    bool isOpen();
    // The entry of that name, read whole and unscrambled; 1 / 0 (logged). An
    // entry stating more bytes than the budget lets be read is not read: 0
    // with the reason.
    int readFile(const char* name, const TextureBudget& budget, std::vector<char>& out, std::string& reason);

private:
    enum class State { kUnopened, kOpen, kFailed };

    std::string path_;
    State state_ = State::kUnopened;
    PlugInReader reader_;
    std::vector<PlugInEntry> entries_;
    XNameIndex index_{true};
};
