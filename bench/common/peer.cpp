// The reference peer of the benchmarks: the tests' recording peer, with recording off.
#include "../../tests/common/KVTestHttpPeer.cpp"
