#include "host_web/page_turn.h"

#include <emscripten.h>

// The program is woken as a timer wakes it, so that a run that ends there ends as from a sleep.
// Each program that links this names page_yield among its Asyncify imports.
// clang-format off
EM_JS(void, page_yield, (), {
    Asyncify.handleSleep((wakeUp) => {
        runtimeKeepalivePush();
        const channel = new MessageChannel();
        channel.port1.onmessage = () => {
            runtimeKeepalivePop();
            callUserCallback(wakeUp);
        };
        channel.port2.postMessage(null);
    });
});
// clang-format on

namespace PageTurn {

void give_turn() {
    page_yield();
}

}  // namespace PageTurn
