// morvik-render: paints an exact picture of N steps without a keyboard.
#include <cstdlib>
#define NOT_BUILT_YET() std::abort()  // placeholder until this component is built

int main() { NOT_BUILT_YET(); }
