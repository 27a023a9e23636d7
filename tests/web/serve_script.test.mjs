// scripts/serve-web.sh serves the built page on 127.0.0.1 at the address it prints, the modules
// with the types the browser compiles them by.
import { spawn } from "node:child_process";
import { createServer } from "node:net";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { check } from "./lib.mjs";

const script = join(dirname(fileURLToPath(import.meta.url)), "../../scripts/serve-web.sh");

function freePort() {
    return new Promise((resolve) => {
        const probe = createServer().listen(0, "127.0.0.1", () => {
            const { port } = probe.address();
            probe.close(() => resolve(port));
        });
    });
}

const port = await freePort();
const server = spawn("bash", [script, String(port)], { stdio: ["ignore", "pipe", "pipe"] });
try {
    const printed = await new Promise((resolve, reject) => {
        let output = "";
        server.stdout.on("data", (chunk) => {
            output += chunk;
            if (output.includes("\n")) resolve(output);
        });
        server.on("exit", (code) => reject(new Error(`serve-web.sh ended with ${code}`)));
        setTimeout(() => reject(new Error("serve-web.sh printed no address")), 10000).unref();
    });
    const address = `http://127.0.0.1:${port}/`;
    check(printed.startsWith(`MORVIK: ${address}`), `serve-web.sh printed '${printed.trim()}'`);
    // The server may print its address just before it listens.
    let page = null;
    for (let attempt = 0; attempt < 50 && page === null; ++attempt) {
        page = await fetch(address).catch(() => null);
        if (page === null) await new Promise((resolve) => setTimeout(resolve, 100));
    }
    check(page !== null && page.ok && (await page.text()).includes('id="screen"'), "no page at the address");
    for (const [file, type] of [["morvik.wasm", "application/wasm"], ["render.js", "text/javascript"]]) {
        const response = await fetch(address + file);
        check(response.ok && response.headers.get("content-type") === type,
            `${file}: ${response.status} ${response.headers.get("content-type")}`);
    }
    console.log("pass");
} catch (error) {
    console.error(`FAIL: ${error.message}`);
    process.exitCode = 1;
} finally {
    server.kill();
}
