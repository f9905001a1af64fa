/*
 * Provides the common frame for a check program. readArguments fills either a case range or a save
 * request from the command line. start opens the optional progress file, installs the fault filter
 * and requires a test device, and finish closes the file. The progress file and the current case
 * are file-scope statics, so the static say and setCurrent can reach them from anywhere, the fault
 * filter included. Calling setCurrent before each step is what lets a fault line name its case.
 */
#include "CheckProgram.h"

#include "model/CorpusFiles.h"
#include "model/TestDevice.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

// Stays null unless start opened a progress path; say skips a null stream, so lines then go to
// standard output only.
std::FILE* progress = nullptr;
// Holds the case last given to setCurrent and is read only by the fault filter; it is zero before
// the first call.
size_t current = 0;

// A fault says so and ends the program at once: no debugger's backtrace, which takes seconds.
LONG WINAPI endOnFault(EXCEPTION_POINTERS* fault)
{
    const DWORD code = fault->ExceptionRecord->ExceptionCode;
    CheckProgram::say("fault %u code=0x%08lx at=%p", unsigned(current), static_cast<unsigned long>(code),
                      fault->ExceptionRecord->ExceptionAddress);
    // The exception code becomes the process exit status, so the driver also sees which fault
    // ended the run.
    TerminateProcess(GetCurrentProcess(), code);
    return EXCEPTION_EXECUTE_HANDLER;
}

void findBelow(const std::string& folder, const std::string& below,
               const std::function<bool(const std::string&)>& wanted,
               const std::function<void(const std::string&, const std::string&)>& found)
{
    WIN32_FIND_DATAA entry;
    // The trailing wildcard lists everything in folder\below, where below is empty or ends in a
    // backslash. A missing folder returns without calling found.
    HANDLE search = FindFirstFileA((folder + "\\" + below + "*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::string name = entry.cFileName;
        // A continue inside a do-while still evaluates the FindNextFileA condition, so skipping
        // the dot entries does not stall the loop.
        if (name == "." || name == "..")
            continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            findBelow(folder, below + name + "\\", wanted, found);
        else if (wanted(name))
            found(below + name, folder + "\\" + below + name);
    } while (FindNextFileA(search, &entry));
    FindClose(search);
}

}

bool CheckProgram::readArguments(int argc, char** argv, const char* name)
{
    // The save form needs exactly five arguments. Only seed and case are read, so count stays 0
    // and step stays 1.
    if (argc == 5 && std::string(argv[1]) == "--save") {
        save_ = true;
        range_.seed = unsigned(std::strtoul(argv[2], nullptr, 10));
        range_.from = std::strtoul(argv[3], nullptr, 10);
        savePath_ = argv[4];
        return true;
    }
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: %s <seed> <from> <count> [step [progress file]]\n"
                     "       %s --save <seed> <case> <file>\n",
                     name, name);
        return false;
    }
    range_.seed = unsigned(std::strtoul(argv[1], nullptr, 10));
    range_.from = std::strtoul(argv[2], nullptr, 10);
    range_.count = std::strtoul(argv[3], nullptr, 10);
    // For example, "prog 7 10 4 3" gives seed 7, from 10, count 4 and step 3, with no progress
    // file. strtoul turns non-numeric text into 0.
    range_.step = argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 1;
    progressPath_ = argc > 5 ? argv[5] : "";
    return true;
}

bool CheckProgram::start()
{
    // Append mode keeps the lines of earlier runs. A failed open leaves progress null, so only
    // standard output gets lines.
    progress = progressPath_.empty() ? nullptr : std::fopen(progressPath_.c_str(), "a");
    // The filter is installed before the device is fetched, so a fault during device creation is
    // reported too.
    SetUnhandledExceptionFilter(endOnFault);
    if (TestDevice::get())
        return true;
    say("error no device");
    return false;
}

void CheckProgram::finish()
{
    if (progress)
        std::fclose(progress);
    progress = nullptr;
}

void CheckProgram::say(const char* format, ...)
{
    // Each stream gets its own va_start/va_end pair because vfprintf consumes the va_list.
    // Flushing every line puts it out before the next step, so a crash cannot lose it.
    for (std::FILE* out : {stdout, progress}) {
        if (!out)
            continue;
        va_list args;
        va_start(args, format);
        std::vfprintf(out, format, args);
        va_end(args);
        std::fputc('\n', out);
        std::fflush(out);
    }
}

void CheckProgram::setCurrent(size_t k)
{
    current = k;
}

std::string CheckProgram::corpus()
{
    // The four parent steps match a program placed at <repo>\build-*\tests\<check>, as the header
    // states.
    return corpusFolder("\\..\\..\\..\\..");
}

bool CheckProgram::writeFile(const std::string& path, const char* data, size_t size)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    // This is true only when the file opened and every byte was written. A zero size still creates
    // or truncates the file.
    const bool written = out && std::fwrite(data, 1, size, out) == size;
    if (out)
        std::fclose(out);
    return written;
}

void CheckProgram::findFiles(const std::string& folder, const std::function<bool(const std::string&)>& wanted,
                             const std::function<void(const std::string&, const std::string&)>& found)
{
    // The empty starting prefix makes found receive a relative path such as sub\a.x together with
    // the full path folder\sub\a.x.
    findBelow(folder, "", wanted, found);
}
