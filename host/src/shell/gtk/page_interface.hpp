// The page interface injected into the top frame of Tambry's own pages at document start:
//   TambryHost.invoke(name, args) -> Promise of the command's result; rejects with an Error
//                                    whose message is the command's error text
//   TambryHost.listen(event, handler) -> function that stops listening; the handler gets
//                                    { event, payload }
// Calls travel as JSON text through WebKit's script message handler "tambry"; events come
// back through __tambryHostEmit (kPageEventFunction in bridge.hpp), which the bridge calls
// through evaluate_javascript.
#pragma once

#include <string_view>

namespace tambry::gtk {

inline constexpr std::string_view kPageInterfaceScript = R"js((() => {
  "use strict";
  if (location.protocol !== "tambry:" || "TambryHost" in window) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.tambry;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const listeners = new Map();
  const invoke = (name, args) => {
    if (typeof name !== "string") return Promise.reject(new Error("A command name must be text."));
    let message;
    try {
      message = JSON.stringify({ name, args: args === undefined ? {} : args });
    } catch (error) {
      return Promise.reject(new Error(`The arguments of ${name} cannot be sent: ${error.message}`));
    }
    return post(message);
  };
  const listen = (event, handler) => {
    if (typeof handler !== "function") throw new TypeError("listen needs a handler function.");
    const name = String(event);
    if (!listeners.has(name)) listeners.set(name, new Set());
    const entry = (payload) => handler({ event: name, payload });
    listeners.get(name).add(entry);
    return () => listeners.get(name).delete(entry);
  };
  const emit = (name, payload) => {
    for (const entry of listeners.get(name) || []) {
      try {
        entry(payload);
      } catch (error) {
        console.error(error);
      }
    }
  };
  Object.defineProperty(window, "__tambryHostEmit", { value: emit });
  Object.defineProperty(window, "TambryHost", { value: Object.freeze({ invoke, listen }), enumerable: true });
})();
)js";

}  // namespace tambry::gtk
