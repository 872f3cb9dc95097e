// JACK keeps everything its servers and clients share in /dev/shm: a registry
// of at most eight servers, each server's sockets, and a socket per client
// that is named for the client alone ("jack_dut_0_0"), whatever server it is
// on. Test processes side by side, each with a server of its own, would meet
// there: two clients of one name opening at once on two servers take each
// other's socket, and a server that had to be killed keeps its place in the
// registry for good.
//
// So a JACK test process gives itself a /dev/shm of its own before its first
// thread starts (a mount namespace with a fresh tmpfs there, which its
// servers, clients and commands inherit) where the system lets it (root, or
// CAP_SYS_ADMIN). Where it does not, the JACK test processes of the machine
// take turns: each holds a lock file while its server runs.
#pragma once

namespace tonalyx::testing {

// Where the process shares /dev/shm: waits until no other JACK test process
// of the machine runs a server, and holds that turn for the rest of the
// process. Does nothing where it has its own.
void TakeTurnOnSharedShm();

}  // namespace tonalyx::testing
