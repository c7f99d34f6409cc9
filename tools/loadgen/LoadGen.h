// ddz-loadgen's engine: N protocol clients on one Asio event loop, each one a device that logs
// on to the logon server (2645/1, registering with 2645/3 when the account is new), reads the
// server list, logs on to a room (2645/2), asks for any seat, and plays every game as fast as
// the server lets it, with the quick play-out robot as its brain. A brain knows only what its
// seat can know (CSeatView: its own hand, the bids, the bottom cards once shown, the plays).
//
// Frames are built and read with the client's own channel code (ClientSocket's cipher on Asio
// sockets). The run is bounded: at the end of its time every connection is closed and the
// report made, whatever is in flight.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace loadgen {

struct LoadOptions {
  std::string host = "127.0.0.1";  // the logon server
  std::uint16_t port = 9001;       // its port
  int clients = 10;
  double seconds = 10;
  bool json = false;
  // Accounts are "VM" + (accountBase + i), as the device of client i would make them.
  std::uint64_t accountBase = 800000000;
  std::string guestPassword = "VMRA2473";  // the deployment's password of device accounts
  double replyTimeout = 10;  // seconds a connect, logon or game request waits for its answer
  double ramp = 0;           // seconds over which the clients' starts are spread
  // Game requests a second per client at most: the server closes a connection that sends
  // more frames than its request rate allows (20 a second by default). 0: no limit.
  double rate = 15;
  // Seconds at the start whose games and times are not counted (the logons' ramp); errors
  // always count. The report's seconds are the counted ones.
  double warmup = 0;
};

// Parses argv; false with `error` for a bad command line. `help` is set for --help.
bool ParseLoadOptions(int argc, const char* const* argv, LoadOptions& out, bool& help,
                      std::string& error);
const char* LoadUsage();

struct LoadReport {
  int clients = 0;
  double seconds = 0;          // the run's length as measured
  std::uint64_t games = 0;     // games played to their end by the run's clients
  std::uint64_t errors = 0;    // everything that went wrong, by kind in errorKinds
  std::uint64_t requests = 0;  // game requests answered (bids, plays, passes)
  double p50Ms = 0, p90Ms = 0, p99Ms = 0, maxMs = 0;  // game request to its answer
  std::uint64_t logons = 0;                           // logon and room logon replies
  double logonP50Ms = 0, logonP99Ms = 0, logonMaxMs = 0;
  int seated = 0;  // clients seated at the end (the clients held)
  std::map<std::string, std::uint64_t> errorKinds;
  std::vector<std::string> errorSamples;  // the first few errors with their client
  double GamesPerSecond() const { return seconds > 0 ? static_cast<double>(games) / seconds : 0; }
};

// Called on the run's loop when the counted time starts and just before it ends (every
// client still connected): a benchmark reads the server's CPU time and memory there.
struct LoadHooks {
  std::function<void()> onCountStart;
  std::function<void()> onCountEnd;
};

// Runs the load; returns when its time is over and every connection is closed.
LoadReport RunLoad(const LoadOptions& options, const LoadHooks& hooks = {});

// The report as one JSON object, or as lines for a person.
std::string ReportJson(const LoadReport& report);
std::string ReportText(const LoadReport& report);

// The value at fraction p (0..1) of the sorted samples (0 when there are none).
double Percentile(std::vector<double> samples, double p);

}  // namespace loadgen
