// What the build writes into GAME, written so that an interruption (Ctrl-C while packing)
// never leaves half a file that a later build trusts: every output is made as a temporary
// file in GAME/.quillmere-build/tmp/ and renamed into place, and the outputs a tool makes
// carry a stamp of what they were made from. A lock keeps a second build out of GAME.
#include <errno.h>
#include <fcntl.h>     // open: the lock file
#include <stdio.h>
#include <string.h>
#include <sys/file.h>  // flock
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "build.h"

namespace fs = std::filesystem;

namespace {

fs::path temporaries;     // GAME/.quillmere-build/tmp/: nothing there is ever an output
unsigned temporaryCount;  // names each temporary apart
int lockFd = -1;          // held, and locked, until the program ends

[[noreturn]] void Fail(const std::string &message) {
    fprintf(stderr, "quillmere-build: error: %s\n", message.c_str());
    exit(1);
}

}  // namespace

void Files_Begin(const fs::path &game, const fs::path &state) {
    const fs::path lock = state / "lock";
    // Close-on-exec: a tool left running after the build was killed must not hold the lock.
    lockFd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lockFd < 0) Fail("can not open " + lock.string() + ": " + strerror(errno));
    if (flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) Fail("another build is running into " + game.string() + ": wait for it to end");
        Fail("can not lock " + lock.string() + ": " + strerror(errno));
    }
    temporaries = state / "tmp";
    std::error_code ec;
    fs::remove_all(temporaries, ec);  // an interrupted build's, never read
    fs::create_directories(temporaries, ec);
    if (ec) Fail("can not make " + temporaries.string() + ": " + ec.message());
}

fs::path Files_Temporary(const fs::path &final) {
    // The same file name: a tool that judges its output by its extension sees no difference.
    return temporaries / (std::to_string(++temporaryCount) + "-" + final.filename().string());
}

std::string Files_ReadFile(const fs::path &path) {
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) Fail("can not read " + path.string() + ": " + strerror(errno));
    std::string data;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
    const bool bad = ferror(f);
    fclose(f);
    if (bad) Fail("can not read " + path.string());
    return data;
}

static bool SameBytes(const fs::path &a, const fs::path &b) {
    std::error_code ec, ec2;
    const uintmax_t size = fs::file_size(a, ec);
    return !ec && fs::is_regular_file(b, ec2) && fs::file_size(b, ec2) == size && !ec2 &&
           Files_ReadFile(a) == Files_ReadFile(b);
}

bool Files_Install(const fs::path &temporary, const fs::path &final) {
    std::error_code ec;
    if (SameBytes(temporary, final)) {
        fs::remove(temporary, ec);
        return false;
    }
    fs::create_directories(final.parent_path(), ec);
    fs::rename(temporary, final, ec);
    if (ec) Fail("can not write " + final.string() + ": " + ec.message());
    return true;
}

bool Files_WriteIfChanged(const fs::path &path, const std::string &data, bool touch) {
    std::error_code ec;
    if (fs::is_regular_file(path, ec) && fs::file_size(path, ec) == data.size() && Files_ReadFile(path) == data) {
        if (touch) fs::last_write_time(path, fs::file_time_type::clock::now(), ec);
        return false;
    }
    const fs::path temporary = Files_Temporary(path);
    FILE *f = fopen(temporary.c_str(), "wb");
    if (!f) Fail("can not write " + temporary.string() + ": " + strerror(errno));
    const bool written = fwrite(data.data(), 1, data.size(), f) == data.size();
    if (fclose(f) != 0 || !written) Fail("can not write " + temporary.string());
    fs::create_directories(path.parent_path(), ec);
    fs::rename(temporary, path, ec);
    if (ec) Fail("can not write " + path.string() + ": " + ec.message());
    return true;
}

std::string Files_Describe(const fs::path &file) {
    struct stat st;
    if (lstat(file.c_str(), &st) != 0) return "none";
    // The inode too: a file replaced by a rename within the clock's resolution still differs.
    return std::to_string((long long)st.st_size) + " " + std::to_string((long long)st.st_mtim.tv_sec) + "." +
           std::to_string((long)st.st_mtim.tv_nsec) + " " + std::to_string((unsigned long long)st.st_ino);
}

std::string Files_DescribeTree(const fs::path &root) {
    std::vector<std::string> lines;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code entry;
        if (!it->is_directory(entry) || it->is_symlink(entry))
            lines.push_back(it->path().lexically_relative(root).generic_string() + "\t" + Files_Describe(it->path()));
    }
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string &l : lines) text += l + "\n";
    return text;
}

bool Files_StampHolds(const fs::path &stamp, const std::string &now) {
    std::error_code ec;
    return fs::is_regular_file(stamp, ec) && Files_ReadFile(stamp) == now;
}

void Files_SetStamp(const fs::path &stamp, const std::string &now) { Files_WriteIfChanged(stamp, now); }

void Files_Forget(const fs::path &stamp) {
    std::error_code ec;
    fs::remove(stamp, ec);
}
