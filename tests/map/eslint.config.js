// ESLint's rules for the scripts of the map page (examples/map). They run
// as plain scripts, not modules, as a page opened from disk may load no
// module: each file names the globals it takes from the others in a
// global comment and those it gives them in an exported comment, so that
// no-undef and no-unused-vars see across the files.
'use strict';

const js = require('@eslint/js');
const globals = require('globals');

module.exports = [
  // Written into the page's folder by geofold and by make_basemap.cjs, not
  // part of the page's code.
  { ignores: ['locs.js', 'basemap.js'] },
  js.configs.recommended,
  {
    files: ['**/*.js'],
    languageOptions: {
      ecmaVersion: 2022,
      sourceType: 'script',
      globals: globals.browser,
    },
    linterOptions: { reportUnusedDisableDirectives: 'error' },
    rules: {
      // A second declaration of a name silently replaces the first.
      'no-redeclare': 'error',
      'no-unused-vars': 'error',
    },
  },
  // The page's own tool, run by node when npm installs the page's packages.
  {
    files: ['**/*.cjs'],
    languageOptions: { sourceType: 'commonjs', globals: globals.node },
  },
];
