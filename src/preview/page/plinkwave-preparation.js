// Background work of the preview page that an edit must not wait behind. Preparing a hidden
// composition (its shaders built and one off-screen draw, so that its first visit is quick)
// holds the page's thread and the GPU for a while: in software GL a second or more per scene on
// a busy machine. Queued behind the user's edits' pictures it held each of them back by as much.
// So the page prepares one composition at a time, and only once it has had no edit for a while:
// an edit's picture goes to the screen first, and the edits that follow it (the next restyle, the
// seek after a scene was added) find no preparation started ahead of them.

// How long the page goes without an edit before it prepares the next hidden composition.
export const PREPARE_QUIET_MS = 1000;

// What `prepare` answers when an edit came while it waited to start: the composition goes back to
// the head of the queue.
export const PREPARE_LATER = 'later';

// `prepare(id)` prepares one composition (a promise; a failure only costs that composition's
// quick first visit); `now()` is the page's clock in milliseconds and `sleep(ms)` a promise that
// resolves after that long.
export class PreparationQueue {
  constructor({ prepare, now, sleep, quietMs = PREPARE_QUIET_MS }) {
    this.prepare = prepare;
    this.now = now;
    this.sleep = sleep;
    this.quietMs = quietMs;
    this.waiting = [];
    this.lastEdit = -Infinity;
    this.draining = null;
  }

  // An edit reached the page: no preparation starts until the page has been without one for
  // `quietMs`. One already running ends first.
  noteEdit() {
    this.lastEdit = this.now();
  }

  // Queues compositions to prepare, each once however often it is asked for. Answers a promise
  // that settles once the queue is empty.
  add(ids) {
    for (const id of ids) {
      if (!this.waiting.includes(id)) this.waiting.push(id);
    }
    return this.idle();
  }

  // Whether the page has gone the quiet time without an edit.
  isQuiet() {
    return !(this.lastEdit + this.quietMs - this.now() > 0);
  }

  // A composition taken down is not prepared.
  forget(id) {
    this.waiting = this.waiting.filter((waiting) => waiting !== id);
  }

  // Settles once every composition queued so far has been prepared (or forgotten).
  idle() {
    if (!this.draining && this.waiting.length > 0) this.draining = this.drain();
    return this.draining || Promise.resolve();
  }

  async drain() {
    try {
      while (this.waiting.length > 0) {
        await this.quiet();
        const id = this.waiting.shift();
        if (id === undefined) continue;
        try {
          if ((await this.prepare(id)) === PREPARE_LATER) this.waiting.unshift(id);
        } catch (e) {
          // That composition builds on its first visit instead.
        }
      }
    } finally {
      // Cleared with no wait after the last check: a composition queued from now on starts a
      // new drain.
      this.draining = null;
    }
  }

  async quiet() {
    while (!this.isQuiet()) await this.sleep(this.lastEdit + this.quietMs - this.now());
  }
}
