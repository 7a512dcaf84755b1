// Evaluates a marker script in an empty context and prints `mymarkers` as JSON.
'use strict';
const { loadMarkers } = require('./marker_script');

process.stdout.write(JSON.stringify(loadMarkers(process.argv[2])));
