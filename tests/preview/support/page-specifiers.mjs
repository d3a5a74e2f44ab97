// Resolves the page's import-map names that node cannot find in the installed packages to our
// own stand-ins, so page modules can be imported by node tests as the page imports them.
import { register } from 'node:module';

const standins = {
  'three/addons/tsl/display/AnamorphicNode.js': new URL('../../../src/preview/page/lib/AnamorphicNode.js', import.meta.url).href,
  'three-gltf-loader': 'three/examples/jsm/loaders/GLTFLoader.js',
};

register('data:text/javascript,' + encodeURIComponent(`
const standins = ${JSON.stringify(standins)};
export async function resolve(specifier, context, next) {
  if (Object.hasOwn(standins, specifier)) return next(standins[specifier], context);
  return next(specifier, context);
}`));
