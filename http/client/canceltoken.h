#pragma once

#include <functional>
#include <memory>

// Lets the owner of a download abort it while it runs. Copies share one
// state; a default-made token is never cancelled unless cancel() is called
// on it or a copy.
class CancelToken
{
public:
    CancelToken();

    void cancel();
    bool isCancelled() const;

    // The transfer that honours the token listens here; one listener at a
    // time, cleared with an empty function.
    void setListener(std::function<void()> listener);

private:
    struct State
    {
        bool cancelled = false;
        std::function<void()> listener;
    };
    std::shared_ptr<State> m_state;
};
