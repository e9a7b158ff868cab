// A scripted stand-in for the engine's entry points: records every call and
// answers with what the test asks for, counting allocations and releases.
#pragma once

#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "conversion/engine_bridge.h"

namespace fake_engine {

struct Call {
    std::string svg;
    std::string config;
    std::uint32_t format = 0;
};

struct Reply {
    std::int32_t rc = 0;
    std::optional<std::string> text;
    std::optional<std::string> error;
};

struct State {
    std::vector<Call> calls;
    std::function<Reply(const Call&)> responder;
    int allocated = 0;
    int released = 0;
};

inline State& S() {
    static State state;
    return state;
}

inline char* Dup(const std::string& s) {
    char* p = static_cast<char*>(std::malloc(s.size() + 1));
    std::memcpy(p, s.c_str(), s.size() + 1);
    ++S().allocated;
    return p;
}

inline std::int32_t Convert(const char* svg, const char* config, std::uint32_t format, char** outText,
                            char** outError) {
    if (outText) *outText = nullptr;
    if (outError) *outError = nullptr;
    Call call{svg ? svg : "", config ? config : "", format};
    S().calls.push_back(call);
    Reply r = S().responder ? S().responder(call) : Reply{};
    if (r.text && outText) *outText = Dup(*r.text);
    if (r.error && outError) *outError = Dup(*r.error);
    return r.rc;
}

inline void Free(char* p) {
    if (!p) return;
    ++S().released;
    std::free(p);
}

// Installs the fake for the current thread for the guard's lifetime.
class Scope {
public:
    explicit Scope(std::function<Reply(const Call&)> responder)
        : guard_(cut_core::EngineCalls{&Convert, &Free}) {
        S() = State{};
        S().responder = std::move(responder);
    }
    ~Scope() { S().responder = nullptr; }
    State& state() { return S(); }

private:
    cut_core::ScopedEngineCalls guard_;
};

// Replies with `text` in every format.
inline std::function<Reply(const Call&)> Always(std::string text) {
    return [text](const Call&) { return Reply{0, text, std::nullopt}; };
}

}  // namespace fake_engine
