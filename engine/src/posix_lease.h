#pragma once

namespace kalvoro {

// The signal that tells of a broken lease, SIGRTMIN+4: a real-time one, so that it carries
// the descriptor. Its handler is the engine's from the first lease on; it acts only on the
// kernel's lease breaks of the engine's own descriptors and hands every other instance of
// the signal to the handler it replaced.
int LeaseSignal();

// Takes a read lease on the file open for reading as `fd`. Returns 0 with `held` set when
// the lease is held, 0 with `held` clear where the system gives none (not the owner, a
// network share), and the sharing conflict (32) when the file is open for writing elsewhere.
// A program that opens the file for writing later breaks the lease: it is given up at once,
// so that program does not wait, and LeaseBroken tells the pass.
int TakeReadLease(int fd, bool& held);

// True when a lease that TakeReadLease took on `fd` has been broken since.
bool LeaseBroken(int fd);

// Gives the lease up, so that the pass itself may write the file.
void ReleaseLease(int fd);

// Forgets the lease of `fd`, which is being closed (closing gives the lease up).
void ForgetLease(int fd);

}  // namespace kalvoro
