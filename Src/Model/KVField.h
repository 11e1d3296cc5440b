#pragma once
// Record fields that are read and written whole from any thread: the session and the
// items are shared between the screens (main thread) and the upload worker.
#include <mutex>

// Declares a getter `name()`, a setter `Setter(value)` and the guarded member.
// The class must have a `mutable std::mutex m_fieldLock;`.
#define KV_FIELD(Type, name, Setter)                                                               \
public:                                                                                            \
    Type name() const                                                                              \
    {                                                                                              \
        std::lock_guard<std::mutex> guard(m_fieldLock);                                            \
        return m_##name;                                                                           \
    }                                                                                              \
    void Setter(Type value)                                                                        \
    {                                                                                              \
        std::lock_guard<std::mutex> guard(m_fieldLock);                                            \
        m_##name = std::move(value);                                                               \
    }                                                                                              \
                                                                                                   \
private:                                                                                           \
    Type m_##name{};
