// The local server of the benchmark is the tests' recording peer, with recording off.
#include "../../tests/common/KVTestHttpPeer.cpp"
