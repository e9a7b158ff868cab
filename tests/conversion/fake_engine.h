// SPDX-License-Identifier: MIT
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
    std::vector<Call> calls;  // one per format asked for
    int runs = 0;             // engine runs: one per entry call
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

// One format's answer, recorded as a call.
inline std::int32_t Answer(const char* svg, const char* config, std::uint32_t format, char** outText,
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

inline std::int32_t Convert(const char* svg, const char* config, std::uint32_t format, char** outText,
                            char** outError) {
    ++S().runs;
    return Answer(svg, config, format, outText, outError);
}

// Several formats in one run, each answered as a call of its own; the first
// failing format fails the run, and nothing is handed out then.
inline std::int32_t ConvertFormats(const char* svg, const char* config, const std::uint32_t* formats,
                                   std::size_t count, char** outTexts, char** outError) {
    ++S().runs;
    for (std::size_t i = 0; i < count; ++i) {
        const std::int32_t rc = Answer(svg, config, formats[i], &outTexts[i], outError);
        if (rc == 0) continue;
        for (std::size_t k = 0; k <= i; ++k) {
            if (!outTexts[k]) continue;
            ++S().released;
            std::free(outTexts[k]);
            outTexts[k] = nullptr;
        }
        return rc;
    }
    return 0;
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
        : guard_(cut_core::EngineCalls{&Convert, &Free, &ConvertFormats}) {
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
