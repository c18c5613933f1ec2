#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <vector>

class Container;

// A program-wide handle to one piece of state. The container creates the value on first read
// (or takes it from an override) and keeps it until the container is destroyed.
template <typename T> struct Provider {
    const char* name;
    std::function<std::shared_ptr<T>(Container&)> create;
};

// Thrown when a provider that must be overridden is read without its override.
class ProviderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A provider whose value only exists through an override; reading it otherwise fails with
// "<name> not initialized".
template <typename T> Provider<T> requiredProvider(const char* name) {
    return Provider<T>{name, [name](Container&) -> std::shared_ptr<T> {
                           throw ProviderError(std::string(name) + " not initialized");
                       }};
}

// The state container: one per process (tests make their own, with overrides).
class Container {
public:
    struct Override {
        const void* provider;
        std::shared_ptr<void> value;
    };

    template <typename T>
    static Override overrideWith(const Provider<T>& provider, std::shared_ptr<T> value) {
        return Override{&provider, std::move(value)};
    }

    Container() = default;
    explicit Container(std::vector<Override> overrides) {
        for (auto& item : overrides)
            values_[item.provider] = std::move(item.value);
    }
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;

    // Values go in reverse order of creation, so a value never outlives what it was built from.
    ~Container() {
        while (!created_.empty()) {
            values_.erase(created_.back());
            created_.pop_back();
        }
    }

    template <typename T> T& read(const Provider<T>& provider) {
        auto found = values_.find(&provider);
        if (found != values_.end())
            return *static_cast<T*>(found->second.get());
        std::shared_ptr<T> value = provider.create(*this);
        T& result = *value;
        values_[&provider] = std::move(value);
        created_.push_back(&provider);
        return result;
    }

    template <typename T> bool has(const Provider<T>& provider) const { return values_.contains(&provider); }

private:
    std::unordered_map<const void*, std::shared_ptr<void>> values_;
    std::vector<const void*> created_;
};
