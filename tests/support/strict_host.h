// Every test program runs its tests against a strict host: a breach of the host's contract
// (host/contract.h) fails the test in which it happened, also when the test made a new host
// meanwhile. A test that breaks the contract on purpose says so first.
#pragma once

namespace strict_host {

// This test breaks the host's contract on purpose: its breaches do not fail it (they stay in
// host::TheHost().breaches for the test to check).
void AllowBreaches();

}  // namespace strict_host
