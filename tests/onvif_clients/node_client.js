// Drives the npm onvif client for the end-to-end test: one JSON request a line on stdin, one JSON
// answer a line on stdout ({"ok":true,"result":...} or {"ok":false,"error":"..."}).
// Usage: node node_client.js NODE_MODULES HOST PORT USER PASSWORD
'use strict';

const path = require('path');
const readline = require('readline');

const [modules, hostname, port, username, password] = process.argv.slice(2);
const {Cam} = require(path.join(modules, 'onvif'));

let cam = null;

function answer(ok, value) {
	process.stdout.write(JSON.stringify(ok ? {ok: true, result: value} : {ok: false, error: String(value)}) + '\n');
}

// The client's own operations by name; each takes the request's args and a node-style callback.
const operations = {
	connect(args, done) {
		cam = new Cam({hostname, port: Number(port), username, password, timeout: 20000, autoconnect: false});
		cam.connect((err) => done(err, err ? null : {
			sources: cam.activeSources,
			services: Object.keys(cam.uri || {}),
		}));
	},
	getDeviceInformation: (args, done) => cam.getDeviceInformation((err, info) => done(err, info)),
	getImagingSettings: (args, done) => cam.getImagingSettings({}, (err, settings) => done(err, settings)),
	getOptions: (args, done) => cam.getVideoSourceOptions({}, (err, options) => done(err, options)),
	setImagingSettings: (args, done) => cam.setImagingSettings(args, (err) => done(err, null)),
	getMoveOptions: (args, done) => cam.imagingGetMoveOptions({}, (err, options) => done(err, options)),
	move: (args, done) => cam.imagingMove(args, (err) => done(err, null)),
	stop: (args, done) => cam.imagingStop({}, (err) => done(err, null)),
	getStatus: (args, done) => cam.imagingGetStatus({}, (err, status) => done(err, status)),
	getCurrentPreset: (args, done) => cam.getCurrentImagingPreset({}, (err, preset) => done(err, preset)),
	setCurrentPreset: (args, done) => cam.setCurrentImagingPreset(args, (err) => done(err, null)),
	// The client has no call of its own for the imaging presets list: its request machinery
	// (addresses from GetServices, the UsernameToken) carries the body.
	getPresets(args, done) {
		cam._request({
			service: 'imaging',
			body: cam._envelopeHeader() +
				'<GetPresets xmlns="http://www.onvif.org/ver20/imaging/wsdl"><VideoSourceToken>' +
				cam.activeSource.sourceToken + '</VideoSourceToken></GetPresets>' + cam._envelopeFooter(),
		}, (err, data) => {
			if (err) {
				return done(err);
			}
			const response = data[0].getPresetsResponse[0];
			const presets = (response.preset || []).map((p) => ({token: p.$.token, type: p.$.type, name: p.name[0]}));
			done(null, presets);
		});
	},
};

// The client throws from inside its own callbacks (an unrecognised media configuration): that
// is its answer too, not the driver's end.
process.on('uncaughtException', (e) => answer(false, 'client threw: ' + (e.message || e)));

readline.createInterface({input: process.stdin}).on('line', (line) => {
	let request;
	try {
		request = JSON.parse(line);
	} catch (e) {
		return answer(false, 'not JSON: ' + line);
	}
	const operation = operations[request.op];
	if (!operation) {
		return answer(false, 'unknown operation ' + request.op);
	}
	try {
		operation(request.args || {}, (err, value) => answer(!err, err ? (err.message || err) : value));
	} catch (e) {
		answer(false, 'client threw: ' + (e.stack || e));
	}
});
