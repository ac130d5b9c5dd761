/*
 * Propagation keeps one pending set per thread. publish() emits changed, schedules every
 * dependent, and drains the set unless a drain is already running. Draining always takes the
 * lowest rank first. So a node fed by nodes of rank 1 and rank 2 runs after both, and runs once.
 */
#include "observable.h"

#include <algorithm>
#include <set>

namespace nv::state {

namespace {
// Pending recomputations ordered by rank, then by creation order within a rank.
struct Queue {
    // A set, so each node is held at most once; queued_ mirrors membership.
    std::set<std::pair<int, Observable*>> pending;
    bool draining = false;
};
Queue& queue() {
    thread_local Queue q;
    return q;
}
} // namespace

Observable::~Observable() {
    for (Observable* in : inputs_) in->removeDependent(this);
    for (Observable* d : dependents_) {
        auto& ins = d->inputs_;
        ins.erase(std::remove(ins.begin(), ins.end(), this), ins.end());
    }
    // A node destroyed while pending leaves the set, so drain() never calls it.
    if (queued_) queue().pending.erase({rank_, this});
}

void Observable::addDependent(Observable* d) {
    dependents_.push_back(d);
    d->inputs_.push_back(this);
}

void Observable::removeDependent(Observable* d) {
    dependents_.erase(std::remove(dependents_.begin(), dependents_.end(), d), dependents_.end());
}

void Observable::publish() {
    emit changed();
    for (Observable* d : dependents_) Propagation::schedule(d);
    // A publish made inside a recomputation only adds to the set, and the outer drain loop picks
    // it up.
    if (!queue().draining) Propagation::drain();
}

void Propagation::schedule(Observable* node) {
    if (node->queued_) return;
    node->queued_ = true;
    queue().pending.insert({node->rank_, node});
}

void Propagation::drain() {
    Queue& q = queue();
    q.draining = true;
    // The guard clears draining even when recompute() throws, so later publishes start a drain
    // again.
    struct Reset {
        Queue& q;
        ~Reset() { q.draining = false; }
    } reset{q};
    while (!q.pending.empty()) {
        Observable* node = q.pending.begin()->second;
        // The node is erased and unflagged before it recomputes, so a later change can schedule it
        // anew.
        q.pending.erase(q.pending.begin());
        node->queued_ = false;
        node->recompute();
    }
}

} // namespace nv::state
