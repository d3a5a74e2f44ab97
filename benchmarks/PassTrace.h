#pragma once

#include <QJsonArray>
#include <QList>
#include <QString>

#include <cstdio>

// Where a capture's GL time goes, call by call.
namespace kinora::bench {

// With --passes, every draw, clear, blit, upload and read of the GL during a capture is timed
// alone: a round trip (getError) before it finishes the work queued so far, one after it its own
// work. Each row names the step of three.js that asked for it (the scene pass, a copy into a
// texture, an effect's passes, the final quad, the averaging), for a draw the object drawn, and
// the target it wrote: size, channel type and samples. The sequence of one capture is the same
// every time, so the rows of the probes are averaged by position.
inline const char kPassTraceScript[] = R"JS((async function () {
  if (window.__pwPassTrace) return true;
  const THREE = await import('three/webgpu');
  const proto = WebGL2RenderingContext.prototype;
  const roundTrip = proto.getError;
  const trace = { on: false, rows: [], start: 0 };
  window.__pwPassTrace = trace;
  // three's own classes have short names in its build; the effects' keep theirs.
  const owners = new Map([[THREE.PassNode.name, 'scene pass'], [THREE.RTTNode.name, 'copy to texture'],
    ['SMAANode', 'SMAA'], ['BloomNode', 'bloom'], ['DepthOfFieldNode', 'depth of field'],
    ['GaussianBlurNode', 'blur'], ['GTAONode', 'ambient occlusion'], ['AnamorphicNode', 'anamorphic']]);
  const stepOf = (stack) => {
    // A node's own draw, or one given to it in the page (`updateBefore = ...`).
    const inner = /at ([\w$]+)\.(?:updateBefore\b|[\w$]+ \[as updateBefore\])/.exec(stack);
    if (inner) return owners.get(inner[1]) || inner[1];
    if (/drawScaled/.test(stack)) return 'final quad (dither)';
    if (/readTarget/.test(stack)) return 'read-back';
    if (/readPixels/.test(stack)) return 'averaging';
    return 'other';
  };
  const targetOf = (gl) => {
    const fb = gl.getParameter(gl.DRAW_FRAMEBUFFER_BINDING);
    const v = gl.getParameter(gl.VIEWPORT);
    if (!fb) return v[2] + 'x' + v[3] + ' canvas';
    const attachment = (what) => gl.getFramebufferAttachmentParameter(gl.DRAW_FRAMEBUFFER, gl.COLOR_ATTACHMENT0, what);
    const red = attachment(gl.FRAMEBUFFER_ATTACHMENT_RED_SIZE);
    const type = attachment(gl.FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE) === gl.FLOAT ? 'f' : '';
    const samples = gl.getParameter(gl.SAMPLES);
    return v[2] + 'x' + v[3] + ' ' + red + 'bit' + type + (samples > 1 ? ' x' + samples : '');
  };
  const timed = ['drawArrays', 'drawElements', 'drawArraysInstanced', 'drawElementsInstanced', 'clear', 'clearBufferfv',
    'clearBufferiv', 'clearBufferuiv', 'clearBufferfi', 'blitFramebuffer', 'readPixels', 'getBufferSubData',
    'texImage2D', 'texSubImage2D', 'texStorage2D', 'renderbufferStorageMultisample', 'generateMipmap'];
  // With `sync`, a draw, clear or blit is followed by a read of one pixel of its target, which
  // software GL answers only once that target's pending work is drawn: each row is then its own
  // draw's work, where otherwise the GL draws a target's queue when a later call needs it.
  const finishing = new Set(['drawArrays', 'drawElements', 'drawArraysInstanced', 'drawElementsInstanced', 'clear',
    'clearBufferfv', 'clearBufferiv', 'clearBufferuiv', 'clearBufferfi', 'blitFramebuffer']);
  const readOne = proto.readPixels;
  const blit = proto.blitFramebuffer;
  // A multisampled target cannot be read: one pixel of it is resolved into a scratch target of
  // its format first, which software GL does only once the target's pending draws are done.
  const scratches = new Map();
  const resolvedPixel = (gl, drawn) => {
    const source = gl.getFramebufferAttachmentParameter(gl.DRAW_FRAMEBUFFER, gl.COLOR_ATTACHMENT0,
      gl.FRAMEBUFFER_ATTACHMENT_OBJECT_NAME);
    if (!(source instanceof WebGLRenderbuffer)) return null;
    const boundRenderbuffer = gl.getParameter(gl.RENDERBUFFER_BINDING);
    gl.bindRenderbuffer(gl.RENDERBUFFER, source);
    const format = gl.getRenderbufferParameter(gl.RENDERBUFFER, gl.RENDERBUFFER_INTERNAL_FORMAT);
    let scratch = scratches.get(format);
    if (!scratch) {
      scratch = gl.createFramebuffer();
      const pixel = gl.createRenderbuffer();
      gl.bindRenderbuffer(gl.RENDERBUFFER, pixel);
      gl.renderbufferStorage(gl.RENDERBUFFER, format, 1, 1);
      gl.bindFramebuffer(gl.READ_FRAMEBUFFER, scratch);
      gl.framebufferRenderbuffer(gl.READ_FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.RENDERBUFFER, pixel);
      scratches.set(format, scratch);
    }
    gl.bindRenderbuffer(gl.RENDERBUFFER, boundRenderbuffer);
    gl.bindFramebuffer(gl.READ_FRAMEBUFFER, drawn);
    gl.bindFramebuffer(gl.DRAW_FRAMEBUFFER, scratch);
    blit.call(gl, 0, 0, 1, 1, 0, 0, 1, 1, gl.COLOR_BUFFER_BIT, gl.NEAREST);
    gl.bindFramebuffer(gl.DRAW_FRAMEBUFFER, drawn);
    return scratch;
  };
  const finishDrawn = (gl) => {
    const drawn = gl.getParameter(gl.DRAW_FRAMEBUFFER_BINDING);
    const read = gl.getParameter(gl.READ_FRAMEBUFFER_BINDING);
    const pack = gl.getParameter(gl.PIXEL_PACK_BUFFER_BINDING);
    const readFrom = gl.getParameter(gl.SAMPLES) > 1 ? resolvedPixel(gl, drawn) : drawn;
    if (readFrom === null) return;
    gl.bindFramebuffer(gl.READ_FRAMEBUFFER, readFrom);
    gl.bindBuffer(gl.PIXEL_PACK_BUFFER, null);
    const float = drawn && gl.getFramebufferAttachmentParameter(gl.READ_FRAMEBUFFER, gl.COLOR_ATTACHMENT0,
      gl.FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE) === gl.FLOAT;
    readOne.call(gl, 0, 0, 1, 1, gl.RGBA, float ? gl.FLOAT : gl.UNSIGNED_BYTE, float ? new Float32Array(4) : new Uint8Array(4));
    gl.bindBuffer(gl.PIXEL_PACK_BUFFER, pack);
    gl.bindFramebuffer(gl.READ_FRAMEBUFFER, read);
  };
  // The object a draw is of: its name or type and its material's type.
  const scenes = window.__plinkwaveScenes || {};
  for (const id of Object.keys(scenes)) {
    const backend = scenes[id].renderer && scenes[id].renderer.backend;
    if (!backend || backend.__pwTracedDraws) continue;
    backend.__pwTracedDraws = true;
    const draw = backend.draw;
    backend.draw = function (renderObject, ...rest) {
      const object = renderObject && renderObject.object;
      const material = renderObject && renderObject.material;
      trace.drawing = object ? (object.name || object.type) + ' ' + ((material && material.type) || '') : '';
      try {
        return draw.call(this, renderObject, ...rest);
      } finally {
        trace.drawing = '';
      }
    };
  }
  for (const name of timed) {
    const original = proto[name];
    proto[name] = function (...args) {
      if (!trace.on) return original.apply(this, args);
      const limit = Error.stackTraceLimit;
      Error.stackTraceLimit = 60;
      const stack = new Error().stack;
      Error.stackTraceLimit = limit;
      const t0 = performance.now();
      roundTrip.call(this);
      const t1 = performance.now();
      const value = original.apply(this, args);
      if (trace.sync && finishing.has(name)) finishDrawn(this);
      roundTrip.call(this);
      const t2 = performance.now();
      const row = [stepOf(stack) + (trace.drawing && name.startsWith('draw') ? ': ' + trace.drawing : ''), name,
        targetOf(this), t1 - t0, t2 - t1, t0 - trace.start];
      if (trace.stacks) row.push(stack.split('\n').slice(2).map((l) => l.trim().replace(/^at /, '').replace(/ \(.*$/, '')).join(' < '));
      trace.rows.push(row);
      return value;
    };
  }
  return true;
})())JS";

// The rows of traced captures averaged by position: the sequence of one capture is the same
// every time, so a capture whose rows differ in number (it took another path) is left out.
class PassTable
{
public:
    // One capture's rows as the trace gives them; false when it was left out.
    bool add(const QJsonArray &list)
    {
        if (m_counted == 0 && m_rows.isEmpty()) {
            for (const QJsonValue &v : list) {
                const QJsonArray r = v.toArray();
                m_rows.append({r[0].toString(), r[1].toString(), r[2].toString(), r[6].toString()});
            }
        }
        if (list.size() != m_rows.size())
            return false;
        for (qsizetype k = 0; k < list.size(); ++k) {
            const QJsonArray r = list[k].toArray();
            m_rows[k].before += r[3].toDouble();
            m_rows[k].ms += r[4].toDouble();
            m_rows[k].at += r[5].toDouble();
        }
        ++m_counted;
        return true;
    }

    int counted() const { return m_counted; }

    // Each row's means: its own work, the work queued before it, and when it began after the
    // capture did; then the sum of the work.
    void print() const
    {
        if (m_counted == 0)
            return;
        std::printf("    %-3s %-48s %-24s %-26s %9s %9s %9s\n", "#", "step", "GL call", "target", "ms", "queued", "at");
        double sum = 0;
        for (qsizetype k = 0; k < m_rows.size(); ++k) {
            const Row &r = m_rows[k];
            sum += (r.ms + r.before) / m_counted;
            std::printf("    %-3lld %-48s %-24s %-26s %9.1f %9.1f %9.1f\n", static_cast<long long>(k + 1), qPrintable(r.step),
                        qPrintable(r.call), qPrintable(r.target), r.ms / m_counted, r.before / m_counted, r.at / m_counted);
            if (!r.stack.isEmpty())
                std::printf("        %s\n", qPrintable(r.stack));
        }
        std::printf("    sum of the rows %.1f ms\n", sum);
    }

private:
    struct Row {
        QString step, call, target, stack;
        double before = 0, ms = 0, at = 0;
    };
    QList<Row> m_rows;
    int m_counted = 0;
};

} // namespace kinora::bench
