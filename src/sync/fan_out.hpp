#pragma once
// A fan-out channel: every receiver gets every value sent after it
// subscribed, in sending order. Sending never waits. A channel made with a
// `capacity` bounds each receiver: one more than `capacity` values behind
// loses the oldest and learns how many at its next receive (for screens that
// catch up by reading afresh). A channel made with kUnbounded loses nothing:
// a slow receiver only falls behind, and its owner watches size() to decide
// when it has fallen too far. A value sent while nobody subscribes is
// dropped (send returns 0).
// close() ends the channel: each receiver gets what it holds, then "closed".
// A receiver subscribes as one of two kinds, so that a value may go to one
// kind alone (send_to): the primary's own listeners hear what its links
// hand it before anything of it goes out on the other links. A value may
// also go to one receiver alone (send_to), which nobody else hears.
//
// Thread safety: send, subscribe and close from any thread; one receiver is
// read by one thread at a time. A receiver's `on_ready` callback runs on the
// sending thread, after the value is queued and outside the receiver's lock.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tavolyn::sync {

template <class T>
class FanOut;

// The capacity of a channel whose receivers never lose a value.
inline constexpr std::size_t kUnbounded = 0;

// Who a receiver is: one of this process's own listeners, or the writer of
// one link to another process.
enum class Hearer { listener, link };

template <class T>
class FanOutReceiver {
 public:
  // One receive: a value, a count of lost values, or the channel's end.
  struct Item {
    std::optional<T> value;
    std::uint64_t lagged = 0;
    bool closed = false;
  };

  Item receive() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return has_item(); });
    return take();
  }
  // Nothing when `timeout` passes first.
  std::optional<Item> receive_for(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    if (!ready_.wait_for(lock, timeout, [&] { return has_item(); })) return std::nullopt;
    return take();
  }
  std::optional<Item> try_receive() {
    std::unique_lock lock(mutex_);
    if (!has_item()) return std::nullopt;
    return take();
  }

  // Values waiting in this receiver.
  std::size_t size() {
    std::lock_guard lock(mutex_);
    return queue_.size();
  }

  explicit FanOutReceiver(std::size_t capacity, std::function<void()> on_ready)
      : capacity_(capacity), on_ready_(std::move(on_ready)) {}

 private:
  friend class FanOut<T>;
  bool has_item() const { return lost_ > 0 || !queue_.empty() || closed_; }
  Item take() {
    Item item;
    if (lost_ > 0) {
      item.lagged = lost_;
      lost_ = 0;
    } else if (!queue_.empty()) {
      item.value = std::move(queue_.front());
      queue_.pop_front();
    } else {
      item.closed = true;
    }
    return item;
  }
  void push(const T& value) {
    {
      std::lock_guard lock(mutex_);
      if (capacity_ != kUnbounded && queue_.size() >= capacity_) {
        queue_.pop_front();
        ++lost_;
      }
      queue_.push_back(value);
    }
    ready_.notify_all();
    if (on_ready_) on_ready_();
  }
  void end() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
    if (on_ready_) on_ready_();
  }

  const std::size_t capacity_;
  const std::function<void()> on_ready_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<T> queue_;     // guarded by mutex_
  std::uint64_t lost_ = 0;  // guarded by mutex_
  bool closed_ = false;     // guarded by mutex_
};

template <class T>
class FanOut {
 public:
  explicit FanOut(std::size_t capacity) : capacity_(capacity) {}
  FanOut(const FanOut&) = delete;
  FanOut& operator=(const FanOut&) = delete;

  // The receiver goes away with its last holder; a closed channel's new
  // receiver reports closed at once.
  std::shared_ptr<FanOutReceiver<T>> subscribe(std::function<void()> on_ready = {},
                                               Hearer hearer = Hearer::listener) {
    auto r = std::make_shared<FanOutReceiver<T>>(capacity_, std::move(on_ready));
    std::lock_guard lock(mutex_);
    if (closed_) {
      r->closed_ = true;
    } else {
      receivers_.push_back(Subscribed{r, hearer});
    }
    return r;
  }

  // The number of receivers that will get `value`: every one.
  std::size_t send(const T& value) { return deliver(value, std::nullopt); }
  // The same for the receivers of one kind alone.
  std::size_t send_to(Hearer hearer, const T& value) { return deliver(value, hearer); }

  // The same for every receiver but `skipped`.
  std::size_t send_except(const std::shared_ptr<FanOutReceiver<T>>& skipped, const T& value) {
    return deliver(value, std::nullopt, skipped.get());
  }

  // `value` to the receiver `to` alone, in its turn among what the channel
  // sends it; false (nothing sent) when `to` is not one of its receivers.
  bool send_to(const std::shared_ptr<FanOutReceiver<T>>& to, const T& value) {
    if (!to) return false;
    {
      std::lock_guard lock(mutex_);
      if (closed_) return false;
      const bool listed = std::any_of(receivers_.begin(), receivers_.end(),
                                      [&](const Subscribed& s) { return s.receiver.lock() == to; });
      if (!listed) return false;
    }
    to->push(value);
    return true;
  }

  void close() {
    std::vector<std::shared_ptr<FanOutReceiver<T>>> live;
    {
      std::lock_guard lock(mutex_);
      if (closed_) return;
      closed_ = true;
      for (auto& s : receivers_)
        if (auto r = s.receiver.lock()) live.push_back(std::move(r));
      receivers_.clear();
    }
    for (auto& r : live) r->end();
  }

 private:
  struct Subscribed {
    std::weak_ptr<FanOutReceiver<T>> receiver;
    Hearer hearer;
  };

  std::size_t deliver(const T& value, std::optional<Hearer> only, const FanOutReceiver<T>* skipped = nullptr) {
    std::vector<std::shared_ptr<FanOutReceiver<T>>> live;
    {
      std::lock_guard lock(mutex_);
      if (closed_) return 0;
      std::erase_if(receivers_, [&](const Subscribed& s) {
        auto r = s.receiver.lock();
        if (!r) return true;
        if ((!only || s.hearer == *only) && r.get() != skipped) live.push_back(std::move(r));
        return false;
      });
    }
    for (auto& r : live) r->push(value);
    return live.size();
  }

  const std::size_t capacity_;
  std::mutex mutex_;
  std::vector<Subscribed> receivers_;  // guarded by mutex_
  bool closed_ = false;                // guarded by mutex_
};

}  // namespace tavolyn::sync
