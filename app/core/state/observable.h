#pragma once

#include "core/errors.h"

#include <QObject>
#include <QString>

#include <vector>

namespace nv::state {

class Observable;

// Recomputes derived values in dependency order after a change, so that a value
// fed by several paths from one source (a diamond) is recomputed once.
class Propagation {
public:
    static void schedule(Observable* node);
    // Runs the pending recomputations (called by the node that started a change).
    static void drain();
};

// Base of every node in the state graph. `changed` fires only when the value
// (or its error) really changed; widgets and other nodes connect to it.
class Observable : public QObject {
    Q_OBJECT
public:
    explicit Observable(QObject* parent = nullptr) : QObject(parent) {}
    ~Observable() override;

    // Length of the longest path from a source; derived nodes are recomputed
    // in increasing rank so each one sees its inputs' final values.
    int rank() const { return rank_; }

    // An error stored in this node: a derivation that threw, or an input's error.
    bool hasError() const { return !error_.isEmpty(); }
    const QString& error() const { return error_; }

signals:
    void changed();

protected:
    friend class Propagation;
    void addDependent(Observable* d);
    void removeDependent(Observable* d);
    // Notify listeners and schedule dependents.
    void publish();
    virtual void recompute() {}
    void setRank(int r) { rank_ = r; }

    QString error_;

private:
    std::vector<Observable*> dependents_;
    std::vector<Observable*> inputs_;
    int rank_ = 0;
    bool queued_ = false;

    template <typename T>
    friend class Derived;
    friend class DerivedBase;
};

// Thrown when reading a node that holds an error.
class StateError : public AppError {
public:
    using AppError::AppError;
};

} // namespace nv::state
