#include <cstdio>

// Placeholder entry point while the application shell is being assembled.
int main()
{
    std::puts("revivari-zirizavu " RZ_VERSION);
    return 0;
}
