#pragma once
// What the program does to itself at start so that what it holds in memory (a decrypted APPKEY,
// an RCON password) does not leave it by way of the system.

namespace upm::system {

// No core file is written when the program crashes or is killed by a signal such as Ctrl-\, and
// other processes of the same user cannot read its memory (a debugger attach, /proc/PID/mem).
// True when the system took it.
bool keep_memory_private();

}  // namespace upm::system
