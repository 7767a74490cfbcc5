#pragma once

#include <functional>
#include <memory>
#include <utility>

// Where a Widgets-free class finds the window that presents it. The desktop face installs a
// factory at start; without one (headless mode) create() answers null and the class works
// without a window. Installed and used on the UI thread only.
template <class View, class... Args> class ViewFactory
{
public:
    using Factory = std::function<std::unique_ptr<View>(Args...)>;

    // An empty factory restores headless mode.
    static void install(Factory factory) { slot() = std::move(factory); }
    static bool installed() { return static_cast<bool>(slot()); }
    static std::unique_ptr<View> create(Args... args)
    {
        return slot() ? slot()(std::forward<Args>(args)...) : nullptr;
    }

private:
    static Factory &slot()
    {
        static Factory factory;
        return factory;
    }
};
