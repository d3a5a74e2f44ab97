#pragma once

#include "BenchStats.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdio>
#include <functional>
#include <vector>

// Where a capture's wall time goes on the page's side, phase by phase: the script before the
// first GL call, the script and the GL calls that queue the work, the wait for the GPU's fence
// (how many looks, how far apart), the copy of the bytes out of the GPU's buffer and what follows.
// three's own steps are timed by method (their time without the steps and GL calls they make),
// so that the script's share can be told apart from the GL's. With `finish` a read of one pixel of
// the target read back, right after its read-back is queued, marks when the GPU has drawn it
// (gl.finish() only flushes in the browser), against when the page noticed. The probe's own time
// is counted among three's steps.
namespace kinora::bench {

inline const char kPhaseTraceScript[] = R"JS((async function () {
  if (window.__pwPhaseTrace) return true;
  const trace = { on: false, finish: false, run: null };
  window.__pwPhaseTrace = trace;
  const stack = [];
  const fresh = () => ({ t0: performance.now(), firstGl: -1, fence: -1, gpuDone: -1, seen: -1, polls: [],
    copy: -1, glMs: 0, glCalls: 0, slowGl: {}, self: {}, calls: {} });
  trace.begin = () => { trace.run = fresh(); stack.length = 0; trace.on = true; };
  trace.end = () => { trace.on = false; const r = trace.run; r.total = performance.now() - r.t0; return r; };
  const proto = WebGL2RenderingContext.prototype;
  const readPixels = proto.readPixels;
  const bindBuffer = proto.bindBuffer;
  for (const name of Object.getOwnPropertyNames(proto)) {
    const d = Object.getOwnPropertyDescriptor(proto, name);
    if (!d || typeof d.value !== 'function' || name === 'constructor') continue;
    const original = d.value;
    proto[name] = function (...args) {
      if (!trace.on) return original.apply(this, args);
      const r = trace.run;
      const t = performance.now();
      const value = original.apply(this, args);
      const e = performance.now();
      const at = t - r.t0;
      r.glMs += e - t;
      r.glCalls += 1;
      if (stack.length) stack[stack.length - 1].gl += e - t;
      if (r.firstGl < 0) r.firstGl = at;
      if (e - t > 1) r.slowGl[name] = (r.slowGl[name] || 0) + (e - t);
      if (name === 'fenceSync') {
        r.fence = e - r.t0;
        r.polls = [];
        r.seen = -1;
      } else if (name === 'readPixels' && trace.finish && this.getParameter(this.PIXEL_PACK_BUFFER_BINDING)) {
        // The read into the pixel buffer is queued; one pixel read into the page's memory at once
        // comes back only once the GPU has drawn the target read.
        const pack = this.getParameter(this.PIXEL_PACK_BUFFER_BINDING);
        bindBuffer.call(this, this.PIXEL_PACK_BUFFER, null);
        readPixels.call(this, 0, 0, 1, 1, this.RGBA, this.UNSIGNED_BYTE, new Uint8Array(4));
        bindBuffer.call(this, this.PIXEL_PACK_BUFFER, pack);
        r.gpuDone = performance.now() - r.t0;
      } else if (name === 'clientWaitSync') {
        r.polls.push(at);
        if (value !== this.TIMEOUT_EXPIRED && r.seen < 0) r.seen = e - r.t0;
      } else if (name === 'getBufferSubData') {
        r.copy = e - t;
      }
      return value;
    };
  }
  // three's steps: each method's own time, without the methods it calls and its GL calls.
  const wrapped = new Set();
  const wrapChain = (object, label) => {
    for (let p = object && Object.getPrototypeOf(object); p && p !== Object.prototype; p = Object.getPrototypeOf(p)) {
      if (wrapped.has(p)) continue;
      wrapped.add(p);
      for (const name of Object.getOwnPropertyNames(p)) {
        const d = Object.getOwnPropertyDescriptor(p, name);
        if (!d || typeof d.value !== 'function' || name === 'constructor') continue;
        const original = d.value;
        const key = label + '.' + name;
        p[name] = function (...args) {
          if (!trace.on) return original.apply(this, args);
          const frame = { t: performance.now(), child: 0, gl: 0 };
          stack.push(frame);
          try {
            return original.apply(this, args);
          } finally {
            const e = performance.now();
            stack.pop();
            const total = e - frame.t;
            const r = trace.run;
            r.self[key] = (r.self[key] || 0) + total - frame.child - frame.gl;
            r.calls[key] = (r.calls[key] || 0) + 1;
            if (stack.length) stack[stack.length - 1].child += total;
          }
        };
      }
    }
  };
  const h = window.__plinkwaveScenes['scene-0'];
  const renderer = h.renderer;
  const parts = { renderer, nodes: renderer._nodes, frame: renderer._nodes && renderer._nodes.nodeFrame,
    objects: renderer._objects, bindings: renderer._bindings, pipelines: renderer._pipelines,
    textures: renderer._textures, geometries: renderer._geometries, contexts: renderer._renderContexts,
    lists: renderer._renderLists, attributes: renderer._attributes, background: renderer._background,
    backend: renderer.backend, state: renderer.backend && renderer.backend.state,
    textureUtils: renderer.backend && renderer.backend.textureUtils, glUtils: renderer.backend && renderer.backend.utils };
  for (const [label, object] of Object.entries(parts)) wrapChain(object, label);
  const THREE = await import('three/webgpu');
  wrapChain(new THREE.QuadMesh(), 'quad');
  wrapChain(Object.create(THREE.RenderPipeline.prototype), 'pipeline');
  return true;
})())JS";

// One traced run of `script` (an async statement whose promise ends when the run has), as JSON.
inline QString phaseTraced(const QString &script)
{
    return QStringLiteral("(async function () { var trace = window.__pwPhaseTrace; trace.begin();"
                          " try { await %1; } finally { var r = trace.end(); } return JSON.stringify(r); })()")
        .arg(script);
}

// The phases of many traced runs of one kind: medians per phase and the script's steps that
// took the most time of their own.
class PhaseTable
{
public:
    void add(const QJsonObject &run)
    {
        const double total = run.value(QLatin1String("total")).toDouble();
        const double firstGl = run.value(QLatin1String("firstGl")).toDouble();
        const double fence = run.value(QLatin1String("fence")).toDouble();
        const double seen = run.value(QLatin1String("seen")).toDouble();
        const double gpuDone = run.value(QLatin1String("gpuDone")).toDouble();
        const double copy = run.value(QLatin1String("copy")).toDouble();
        const double gl = run.value(QLatin1String("glMs")).toDouble();
        const QJsonArray polls = run.value(QLatin1String("polls")).toArray();
        const QJsonObject self = run.value(QLatin1String("self")).toObject();
        double threeSelf = 0;
        for (auto it = self.begin(); it != self.end(); ++it) {
            m_self[it.key()].push_back(it.value().toDouble());
            threeSelf += it.value().toDouble();
        }
        std::vector<double> gaps;
        for (qsizetype k = 1; k < polls.size(); ++k)
            gaps.push_back(polls[k].toDouble() - polls[k - 1].toDouble());
        add(QStringLiteral("total"), total);
        add(QStringLiteral("before the first GL call"), firstGl);
        add(QStringLiteral("first GL call to fence"), fence - firstGl);
        add(QStringLiteral("  of which in GL calls"), gl);
        add(QStringLiteral("  three's own steps (self)"), threeSelf);
        if (gpuDone >= 0)
            add(QStringLiteral("first GL call to GPU done (probe)"), gpuDone - firstGl);
        add(QStringLiteral("fence to seen passed"), seen - fence);
        add(QStringLiteral("  looks at the fence"), double(polls.size()));
        if (!gaps.empty())
            add(QStringLiteral("  median gap between looks"), median(gaps));
        add(QStringLiteral("copy out of the GPU buffer"), copy);
        add(QStringLiteral("after the copy to the end"), total - seen - std::max(copy, 0.0));
        const QJsonObject slow = run.value(QLatin1String("slowGl")).toObject();
        for (auto it = slow.begin(); it != slow.end(); ++it)
            m_slowGl[it.key()].push_back(it.value().toDouble());
        ++m_runs;
    }

    void print(const char *label) const
    {
        std::printf("  %s: %d traced runs, medians (25-75%%, min-max)\n", label, m_runs);
        for (const QString &name : m_order) {
            const std::vector<double> &v = m_values.value(name);
            std::printf("    %-34s %8.1f  (%6.1f-%6.1f, %6.1f-%6.1f)\n", qPrintable(name), median(v), percentile(v, 0.25),
                        percentile(v, 0.75), percentile(v, 0), percentile(v, 1));
        }
        for (auto it = m_slowGl.begin(); it != m_slowGl.end(); ++it)
            std::printf("    GL call over 1 ms: %-24s %8.1f ms median in %zu of %d runs\n", qPrintable(it.key()),
                        median(it.value()), it.value().size(), m_runs);
        std::vector<std::pair<double, QString>> steps;
        for (auto it = m_self.begin(); it != m_self.end(); ++it) {
            std::vector<double> all = it.value();
            all.resize(size_t(m_runs), 0.0); // a step absent from a run took nothing there
            steps.push_back({median(all), it.key()});
        }
        std::sort(steps.begin(), steps.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        for (size_t k = 0; k < steps.size() && k < 15; ++k)
            std::printf("    three step %-40s %8.2f ms\n", qPrintable(steps[k].second), steps[k].first);
    }

private:
    void add(const QString &name, double value)
    {
        if (!m_values.contains(name))
            m_order.append(name);
        m_values[name].push_back(value);
    }

    QStringList m_order;
    QMap<QString, std::vector<double>> m_values;
    QMap<QString, std::vector<double>> m_slowGl;
    QMap<QString, std::vector<double>> m_self;
    int m_runs = 0;
};

// A statement run in the page, answering its value (invalid when it failed).
using PageStatement = std::function<QVariant(const QString &)>;

// `pairs` traced runs of the anchor and of the capture in turn; their phase tables.
inline int printPhaseRuns(int pairs, const PageStatement &call, const QString &anchor, const QString &capture)
{
    if (!call(QLatin1String(kPhaseTraceScript)).toBool()
        || (qEnvironmentVariableIsSet("KINORA_BENCH_FINISH") && !call(QStringLiteral("window.__pwPhaseTrace.finish = true")).toBool())) {
        std::fprintf(stderr, "the phase trace did not install\n");
        return 1;
    }
    PhaseTable anchors, captures;
    const auto traced = [&](const QString &script, PhaseTable &into) {
        into.add(QJsonDocument::fromJson(call(phaseTraced(script)).toString().toUtf8()).object());
    };
    // Untimed: the first of each builds the chain or the target.
    call(capture);
    call(anchor);
    const double load = loadAverage();
    for (int i = 0; i < pairs; ++i) {
        traced(anchor, anchors);
        traced(capture, captures);
    }
    std::printf("  phases in ms, %d pairs (load %.1f-%.1f):\n", pairs, load, loadAverage());
    anchors.print("anchor");
    captures.print("capture");
    return 0;
}

} // namespace kinora::bench
