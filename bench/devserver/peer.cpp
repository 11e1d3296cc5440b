// The reference server of the benchmark: the tests' recording peer, with recording off.
#include "../../tests/common/KVTestHttpPeer.cpp"
