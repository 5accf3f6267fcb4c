// The tests run as root, whose right to read and write any file would make a file's
// permissions mean nothing. While one of these lives, this thread has that right no
// more (its effective capabilities lose it; it keeps the right to take it back), so a
// read-only or unreadable file is to the engine what it is to a player's game.
#pragma once

#include <linux/capability.h>  // CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH
#include <sys/syscall.h>
#include <unistd.h>

class WithoutFileOverride {
public:
    WithoutFileOverride() { ok = Set(false); }
    ~WithoutFileOverride() { Set(true); }
    bool Dropped() const { return ok; }

private:
    static bool Set(bool on) {
        __user_cap_header_struct head = {_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2] = {};
        if (syscall(SYS_capget, &head, data) != 0) return false;
        const unsigned bits = 1u << CAP_DAC_OVERRIDE | 1u << CAP_DAC_READ_SEARCH;
        data[0].effective = on ? data[0].effective | (data[0].permitted & bits) : data[0].effective & ~bits;
        return syscall(SYS_capset, &head, data) == 0;
    }
    bool ok;
};
