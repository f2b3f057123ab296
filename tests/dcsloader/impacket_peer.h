// Runs tests/dcsloader/impacket_peer.py, the loader's DcsLoaderRpc driven by
// impacket's DCE/RPC client (Debian's python3-impacket).
#pragma once

#include <string>
#include <vector>

namespace zdtest {

// Runs the script with these arguments; its output (standard output and
// error) in `output`, which ends in its closing line ("check: 0 failed").
// FALSE when no python3 with impacket is there: the caller skips.
bool RunImpacketPeer(const std::vector<std::string>& args, std::string& output);

}  // namespace zdtest
