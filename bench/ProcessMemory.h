#pragma once

// The process's memory for the benchmarks, as the Linux process under Wine
// counts it: the peak resident set (reset before a case through the process's
// own clear_refs file) and the committed private address space (walked with
// VirtualQuery, its peak sampled by a thread during a case).
//
// Under Wine a file is opened by the server, so Z:\proc\self names the server:
// the process finds its own /proc folder by a file it maps, whose name shows in
// the maps of that folder alone.

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace memory {

constexpr double kMiB = 1048576.0;

inline std::string readWhole(const std::string& path)
{
    std::string text;
    const HANDLE file =
        CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return text;
    char chunk[65536];
    DWORD read = 0;
    while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read > 0)
        text.append(chunk, read);
    CloseHandle(file);
    return text;
}

// The /proc folder (as a Windows path) of the folder's process that maps a file
// of the marker's name; empty when none does.
inline std::string findMapping(const std::string& marker, const std::string& program)
{
    WIN32_FIND_DATAA entry;
    const HANDLE search = FindFirstFileA("Z:\\proc\\*", &entry);
    if (search == INVALID_HANDLE_VALUE)
        return "";
    std::string found;
    do {
        const std::string name = entry.cFileName;
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string folder = "Z:\\proc\\" + name;
        if (readWhole(folder + "\\cmdline").find(program) == std::string::npos)
            continue;
        if (readWhole(folder + "\\maps").find(marker) != std::string::npos)
            found = folder;
    } while (found.empty() && FindNextFileA(search, &entry));
    FindClose(search);
    return found;
}

// This process's /proc folder, or empty.
inline std::string ownProcFolder()
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string marker =
        "tbm_memory_marker_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(GetTickCount());
    const std::string path = std::string(temp) + marker;
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "";
    DWORD written = 0;
    WriteFile(file, "marker", 6, &written, nullptr);
    const HANDLE section = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    const void* view = section ? MapViewOfFile(section, FILE_MAP_READ, 0, 0, 0) : nullptr;
    char module[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, module, MAX_PATH);
    std::string program(module, length);
    program = program.substr(program.find_last_of("\\/") + 1);
    const std::string folder = view ? findMapping(marker, program) : "";
    if (view)
        UnmapViewOfFile(view);
    if (section)
        CloseHandle(section);
    CloseHandle(file);
    return folder;
}

// Committed private bytes of the address space (what a 32-bit process runs out of).
inline size_t committedPrivate()
{
    size_t total = 0;
    MEMORY_BASIC_INFORMATION region;
    for (const char* at = nullptr; VirtualQuery(at, &region, sizeof region) == sizeof region;) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE)
            total += region.RegionSize;
        const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
        if (next <= at)
            break;
        at = next;
    }
    return total;
}

// A field of a /proc status text in bytes ("VmHWM:" and its kB), or 0.
inline size_t statusField(const std::string& status, const char* name)
{
    const size_t at = status.find(name);
    return at == std::string::npos ? 0
                                   : size_t(std::strtoull(status.c_str() + at + std::strlen(name), nullptr, 10)) * 1024;
}

struct Figures {
    size_t resident = 0;     // VmRSS
    size_t peakResident = 0; // VmHWM
    size_t committed = 0;    // committed private, walked
};

// The process's memory and its peaks since reset(), on the Linux process's own
// counters.
class ProcessMemory {
public:
    ProcessMemory() : folder_(ownProcFolder()) { valid_ = !folder_.empty() && clearPeak(); }
    ~ProcessMemory() { stopSampling(); }

    // The process's own folder was found and its peak can be reset.
    bool valid() const { return valid_; }

    Figures now() const
    {
        Figures figures;
        const std::string status = readWhole(folder_ + "\\status");
        figures.resident = statusField(status, "VmRSS:");
        figures.peakResident = statusField(status, "VmHWM:");
        figures.committed = committedPrivate();
        return figures;
    }

    // The peak resident set falls to the current one (Linux's clear_refs "5"),
    // and the committed peak starts again, sampled every millisecond by a thread
    // (started first, so that its own stack is in the figures) until peak().
    // The figures at that point.
    Figures reset()
    {
        stopSampling();
        sampling_ = true;
        sampler_ = std::thread([this] {
            while (sampling_) {
                note(committedPrivate());
                Sleep(1);
            }
        });
        Sleep(5);
        clearPeak();
        const Figures figures = now();
        peakCommitted_ = figures.committed;
        return figures;
    }

    // The peaks since reset(): resident from the kernel, committed as sampled
    // (and as it is now, in case the last change fell between samples).
    Figures peak()
    {
        stopSampling();
        Figures figures = now();
        note(figures.committed);
        figures.committed = peakCommitted_;
        return figures;
    }

private:
    bool clearPeak() const
    {
        const HANDLE file = CreateFileA((folder_ + "\\clear_refs").c_str(), GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return false;
        DWORD written = 0;
        const bool cleared = WriteFile(file, "5", 1, &written, nullptr) && written == 1;
        CloseHandle(file);
        return cleared;
    }

    void note(size_t committed)
    {
        size_t seen = peakCommitted_;
        while (committed > seen && !peakCommitted_.compare_exchange_weak(seen, committed)) {
        }
    }

    void stopSampling()
    {
        sampling_ = false;
        if (sampler_.joinable())
            sampler_.join();
    }

    std::string folder_;
    bool valid_ = false;
    std::atomic<bool> sampling_{false};
    std::atomic<size_t> peakCommitted_{0};
    std::thread sampler_;
};

// Prints what the figures make of a known block: 64 MiB committed and written
// for 20 ms, then freed, should read as about +64 MiB of either peak.
inline void printCheck(ProcessMemory& memory)
{
    const size_t size = size_t(64) << 20;
    const Figures before = memory.reset();
    if (void* block = VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)) {
        std::memset(block, 1, size);
        Sleep(20);
        VirtualFree(block, 0, MEM_RELEASE);
    }
    const Figures peak = memory.peak();
    std::printf("memory check: %.0f MiB written and freed read as peaks of +%.0f MiB resident, +%.0f MiB committed\n",
                size / kMiB, (peak.peakResident - before.resident) / kMiB, (peak.committed - before.committed) / kMiB);
}

}
