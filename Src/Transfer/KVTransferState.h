#pragma once
// Where a block transfer stands between two block requests.
enum KVTransferState : int {
    KVTransferStateStart = 0,    // the next block step begins at block 0; also the state after a failure
    KVTransferStateAccepted = 1, // the last block was accepted; the next step advances
    KVTransferStateRetry = 2,    // the last block request failed in transport; the next step retries it
    KVTransferStateStopped = 3,  // uploads only: the next block step reports the stop
};
