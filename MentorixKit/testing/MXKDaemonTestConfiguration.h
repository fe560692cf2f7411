#pragma once
// The one class-session configuration of a test binary's in-process daemon,
// set before any test makes the daemon: a free port and a discovery backend
// of its own (tests of several worktrees share the machine and its standard
// port), and loopback as this computer's address, so that files the daemon
// hosts are served on loopback only. Every file that needs the daemon calls
// it from a static initialiser; the first call sets it, later ones do
// nothing. Answers true, for use as that initialiser.
bool mxk_configureTestDaemon();
