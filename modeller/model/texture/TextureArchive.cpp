/*
 * Reads one texture entry by name from a plug-in archive, opening the archive and indexing its
 * entry names on the first call only, then checking the entry's stated size against the budget
 * before any byte of it is read.
 */
#include "TextureArchive.h"

#include "archive/EntryReader.h"
#include "gfl/Logger.h"

#include <cstring>

TextureArchive::TextureArchive(const std::string& path) : path_(path) {}

bool TextureArchive::isOpen()
{
    if (state_ != State::kUnopened)
        return state_ == State::kOpen;
    // Marked failed before the attempt, so a failed open returns false on every later call without
    // trying again.
    state_ = State::kFailed;
    if (!reader_.open(path_.c_str()))
        return false;
    reader_.listEntries(entries_, kMaxEntries);
    for (size_t i = 0; i < entries_.size(); ++i)
        index_.add(entries_[i].name.data(), entries_[i].name.size(), uint32_t(i));
    state_ = State::kOpen;
    return true;
}

int TextureArchive::readFile(const char* name, const TextureBudget& budget, std::vector<char>& out,
                             std::string& reason)
{
    uint32_t at = 0;
    if (!isOpen() || !index_.find(name, std::strlen(name), at)) {
        Logger::getInstance().print(1, kPlugInEntryMessages.notFound, name);
        return 0;
    }
    const PlugInEntry& entry = entries_[at];
    // The size is the one the directory states. Once the wasted bytes reach their limit the
    // allowance is zero, so every entry is refused here.
    if (entry.size > budget.readAllowance()) {
        reason = budget.readRefusal(entry.size);
        return 0;
    }
    return reader_.readFileAt(entry.position, name, out);
}
