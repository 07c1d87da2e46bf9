// nuvra_daemon/server_pool.h
//
// The object-API servers of one daemon over its corpus. A server answers
// one request at a time (its call lock), while the index beneath is read
// only and every result lives in a record file of its own: so requests of
// different connections run at once, each on a server of its own. The
// first server is the one opened at start-up; when a request finds every
// open server busy, one more is opened beside the running requests (one at
// a time, on a thread of the pool's), up to the limit, and the request
// takes whichever server comes free first. A daemon that never has two
// requests at once keeps its one server. Servers stay open until the pool
// goes. An open that fails ends the growth: the requests share the servers
// that are open.
//
// Threads: acquire and release may be called from any thread. The pool's
// lock guards the list of servers and their busy flags; an acquired server
// is its acquirer's alone until released.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace nuvra_daemon {

// The most servers a daemon keeps: one per worker of the machine, at most
// eight (each keeps a cache of inflated blocks of its own, at most a 64th
// of the machine's memory).
std::size_t defaultServerLimit();

template <typename Server>
class ServerPool {
 public:
  // Opens one more server; null when it cannot (after saying why, if it
  // says anything).
  using Opener = std::function<std::unique_ptr<Server>()>;

  // first: the server opened at start-up (not null); limit: at least 1.
  ServerPool(std::unique_ptr<Server> first, Opener open, std::size_t limit)
      : open_(std::move(open)), limit_(std::max<std::size_t>(limit, 1)) {
    entries_.push_back(std::make_unique<Entry>(Entry{std::move(first), false}));
  }
  // Waits for an open under way. No server may be held any more.
  ~ServerPool() {
    if (opener_.joinable()) opener_.join();
  }
  ServerPool(const ServerPool&) = delete;
  ServerPool& operator=(const ServerPool&) = delete;

  struct Lease {
    Server* server = nullptr;
    std::size_t number = 0;  // the server's place in the pool, from 0
  };

  // An idle server, server `preferred` when it is idle (a connection's
  // last: its stub server there is made, its last solution open); waits
  // while every server is busy, opening one more when the limit allows.
  // A server that comes free goes to whoever asks first, a waiter or a
  // caller that just came: handing it to the longest waiter, which must
  // first be woken, leaves it idle meanwhile, and on a loaded machine cut
  // the rate of short requests to a half or a third (bench/README.md,
  // bench_daemon). The price is the tail: a waiter may be passed over
  // several times.
  Lease acquire(std::size_t preferred) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      std::size_t k = preferred < entries_.size() && !entries_[preferred]->busy ? preferred : 0;
      while (k < entries_.size() && entries_[k]->busy) ++k;
      if (k < entries_.size()) {
        entries_[k]->busy = true;
        return Lease{entries_[k]->server.get(), k};
      }
      if (!opening_ && !growthEnded_ && entries_.size() < limit_ && open_) {
        // The last open has ended (clearing opening_ was its last step
        // under the lock), so joining its thread does not wait on us.
        if (opener_.joinable()) opener_.join();
        opening_ = true;
        try {
          opener_ = std::thread([this] { grow(); });
        } catch (const std::system_error&) {
          opening_ = false;  // no thread to spare: the open servers serve
        }
      }
      freed_.wait(lock);
    }
  }

  void release(const Lease& lease) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      entries_[lease.number]->busy = false;
    }
    freed_.notify_one();
  }

  // Servers open now.
  std::size_t size() {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
  }

 private:
  struct Entry {
    std::unique_ptr<Server> server;
    bool busy = false;
  };

  // Opens one server and adds it (on opener_).
  void grow() {
    std::unique_ptr<Entry> entry;
    try {
      if (std::unique_ptr<Server> server = open_()) entry = std::make_unique<Entry>(Entry{std::move(server), false});
    } catch (...) {
      // An opener that throws (no memory) opened nothing, as a null does.
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      bool added = false;
      if (entry != nullptr) {
        try {
          entries_.push_back(std::move(entry));
          added = true;
        } catch (...) {
          // No memory to keep it: the server goes with entry.
        }
      }
      if (!added) growthEnded_ = true;
      opening_ = false;
    }
    // Every waiter looks again: one takes the new server; without one they
    // wait for the busy ones as before.
    freed_.notify_all();
  }

  Opener open_;
  const std::size_t limit_;
  std::mutex mutex_;
  std::condition_variable freed_;
  // Under mutex_. Entries are never removed, and each stays where it is.
  std::vector<std::unique_ptr<Entry>> entries_;
  bool opening_ = false;      // an open runs on opener_
  bool growthEnded_ = false;  // an open failed: no more are tried
  std::thread opener_;
};

}  // namespace nuvra_daemon
