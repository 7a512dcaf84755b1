// Python's http.server on 127.0.0.1 for one folder: a static server as
// plain as a site may meet, which answers every request with the whole
// file (it knows no Range requests). It ends itself after `lifetimeMs`,
// whatever becomes of its caller, and stop() ends it at once.
'use strict';

const { spawn } = require('node:child_process');
const http = require('node:http');

const startTimeoutMs = 10000;

// Resolves to { origin, stop() } once the server listens on a port of its
// own choosing; rejects when python3 is missing or does not start.
function startStaticServer(root, { lifetimeMs = 300000 } = {}) {
  return new Promise((resolve, reject) => {
    // Port 0: the system picks a free port, which the server prints.
    const server = spawn('timeout', [String(Math.ceil(lifetimeMs / 1000)), 'python3', '-u', '-m', 'http.server',
      '--bind', '127.0.0.1', '--directory', root, '0'], { stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    let settled = false;
    const fail = (why) => {
      if (settled) return;
      settled = true;
      server.kill();
      reject(new Error(`the static server did not start: ${why}\n${output}`));
    };
    const timer = setTimeout(() => fail(`no port after ${startTimeoutMs / 1000} s`), startTimeoutMs);
    server.on('error', (error) => fail(error.message));
    server.on('exit', (code) => fail(`it ended with ${code}`));
    // The request log goes to standard error; it is kept for a failure's message only.
    server.stderr.on('data', (chunk) => { if (!settled) output += chunk; });
    server.stdout.on('data', (chunk) => {
      output += chunk;
      const port = /port (\d+)/.exec(output);
      if (!port || settled) return;
      settled = true;
      clearTimeout(timer);
      server.stdout.removeAllListeners('data');
      server.stderr.removeAllListeners('data');
      server.stdout.resume();
      server.stderr.resume();
      const stop = () => new Promise((done) => {
        if (server.exitCode !== null || server.signalCode !== null) {
          done();
          return;
        }
        server.once('exit', () => done());
        server.kill();
      });
      resolve({ origin: `http://127.0.0.1:${port[1]}`, stop });
    });
  });
}

// The status and headers a server gives to a request for the first bytes
// of the file at `address`.
function requestFirstBytes(address) {
  return new Promise((resolve, reject) => {
    const request = http.get(address, { headers: { Range: 'bytes=0-9' } }, (response) => {
      response.resume();
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers }));
    });
    request.setTimeout(10000, () => request.destroy(new Error(`no answer from ${address}`)));
    request.on('error', reject);
  });
}

module.exports = { startStaticServer, requestFirstBytes };
