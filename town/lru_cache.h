// A cache that forgets what was used least recently once what it holds passes a byte budget. It
// forgets only between frames and never what the frame just drew, so a crowd larger than the budget
// costs what it shows, not a flood of misses after every clear or a cycle of evictions within a frame.
#pragma once

#include <QHash>

#include <list>
#include <utility>

template <class Key, class Value> class lru_cache {
  public:
    explicit lru_cache(qint64 budget_bytes) : budget_(budget_bytes) {}

    // The value for key, now the most recently used; null when absent.
    Value *find(const Key &key) {
        const auto it = index_.constFind(key);
        if (it == index_.constEnd()) return nullptr;
        if (*it != entries_.begin()) entries_.splice(entries_.begin(), entries_, *it);
        if (entries_.front().frame != frame_) frame_bytes_ += entries_.front().bytes;
        entries_.front().frame = frame_;
        return &entries_.front().value;
    }

    // Every value held, most recently used first; the order stays as it is.
    template <class F> void for_each(F &&f) {
        for (entry &e : entries_)
            f(e.value);
    }

    // Whether key is held, leaving its place in the order alone.
    bool contains(const Key &key) const { return index_.contains(key); }

    // Stores value as the most recently used. Only a holder that never ends a frame can pass four
    // times the budget; then the oldest entries go at once.
    Value &insert(const Key &key, Value value, qint64 bytes) {
        remove(key);
        entries_.push_front(entry{key, std::move(value), bytes, frame_});
        index_.insert(key, entries_.begin());
        bytes_ += bytes;
        frame_bytes_ += bytes;
        while (bytes_ > 4 * budget_ && entries_.size() > 1)
            drop_oldest();
        return entries_.front().value;
    }

    // Forgets the least recently used entries that this frame did not use, down to the budget.
    void end_frame() {
        while (bytes_ > budget_ && !entries_.empty() && entries_.back().frame != frame_)
            drop_oldest();
        ++frame_;
        frame_bytes_ = 0;
    }

    void remove(const Key &key) {
        const auto it = index_.find(key);
        if (it == index_.end()) return;
        bytes_ -= (*it)->bytes;
        entries_.erase(*it);
        index_.erase(it);
    }

    void clear() {
        entries_.clear();
        index_.clear();
        bytes_ = 0;
        frame_bytes_ = 0;
    }

    qint64 bytes() const { return bytes_; }
    qsizetype size() const { return index_.size(); }
    qint64 budget() const { return budget_; }
    void set_budget(qint64 bytes) { budget_ = bytes; }
    // What the frame under way has used so far.
    qint64 frame_bytes() const { return frame_bytes_; }

  private:
    struct entry {
        Key key;
        Value value;
        qint64 bytes;
        quint64 frame;
    };
    void drop_oldest() {
        const entry &oldest = entries_.back();
        bytes_ -= oldest.bytes;
        index_.remove(oldest.key);
        entries_.pop_back();
    }

    qint64 budget_;
    qint64 bytes_ = 0;
    quint64 frame_ = 0;
    qint64 frame_bytes_ = 0;
    std::list<entry> entries_;
    QHash<Key, typename std::list<entry>::iterator> index_;
};
