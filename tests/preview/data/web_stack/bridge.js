// Defines the page's message entry on top of the web channel, queuing until it is up.
(() => {
  const queue = [];
  let bridge = null;
  window.webkit = { messageHandlers: { plinkwave: { postMessage(message) {
    if (bridge) bridge.postMessage(message); else queue.push(message);
  } } } };
  new QWebChannel(qt.webChannelTransport, (channel) => {
    bridge = channel.objects.bridge;
    while (queue.length) bridge.postMessage(queue.shift());
  });
})();
