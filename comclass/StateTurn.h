#pragma once
// MergePDFs, GetLogs and GetLastError work on the merge component's process-wide state, which every instance,
// thread and apartment shares, so their calls take turns across the process. A merge runs the password prompt's
// message loop on its own thread, where a call can arrive while the merge is under way: a merge cannot wait for
// itself there and is refused, and the reading methods answer at once from the state as it stands.
namespace comclass {

class StateTurn {
public:
    enum class For { Merge, Reading };
    // Waits for the turn. A merge asked for on the thread whose merge is running raises a run-time error.
    explicit StateTurn(For purpose);
    ~StateTurn();
    StateTurn(const StateTurn&) = delete;
    StateTurn& operator=(const StateTurn&) = delete;

private:
    For purpose_;
    bool held_ = false;
};

}  // namespace comclass
