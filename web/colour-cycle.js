// Colour cycling on a page's canvas once the painting has ended: the palette turns by one entry
// a frame, 30 frames a second, over the picture's own indices, which never change; index 0, the
// ground, keeps its colour. What a run wrote for it (web_write_indices, or the batch page's file
// beside its picture) is the indices row by row, the palette's 8-bit colours (768 bytes) and the
// entry that shows each index through the tone (256 bytes). The files offered for download are
// made before and are never touched.

const FRAME_MS = 1000 / 30;

// The indices, the palette and the entries of such a file of width x height indices.
export function readCycleFile(bytes, width, height) {
    const pixels = width * height;
    return {
        width,
        height,
        indices: bytes.subarray(0, pixels),
        palette: bytes.subarray(pixels, pixels + 768),
        entries: bytes.subarray(pixels + 768, pixels + 1024),
    };
}

// The colour of each index with the palette turned by `turn` entries: index i shows entry
// (entries[i] + turn) mod 256, index 0 its own colour.
export function turnedColours({ palette, entries }, turn) {
    const colours = new Uint8Array(256 * 3);
    for (let index = 0; index < 256; ++index) {
        const entry = index === 0 ? 0 : (entries[index] + turn) % 256;
        colours.set(palette.subarray(3 * entry, 3 * entry + 3), 3 * index);
    }
    return colours;
}

function draw(context, picture, turn) {
    const colours = turnedColours(picture, turn);
    const image = context.createImageData(picture.width, picture.height);
    const { data } = image;
    for (let k = 0, at = 0; k < picture.indices.length; ++k, at += 4) {
        const c = 3 * picture.indices[k];
        data[at] = colours[c];
        data[at + 1] = colours[c + 1];
        data[at + 2] = colours[c + 2];
        data[at + 3] = 255;
    }
    context.putImageData(image, 0, 0);
}

// Turns the canvas's colours until stop() is called, which puts the still picture back. The
// canvas's data-cycle-turn says how far the palette has turned, for a test to follow.
export function cycleColours(canvas, picture) {
    const context = canvas.getContext("2d");
    const still = context.getImageData(0, 0, canvas.width, canvas.height);
    let turn = 0;
    let timer = null;
    const frame = () => {
        turn = (turn + 1) % 256;
        draw(context, picture, turn);
        canvas.dataset.cycleTurn = String(turn);
    };
    timer = setInterval(frame, FRAME_MS);
    return {
        stop() {
            if (timer === null) return;
            clearInterval(timer);
            timer = null;
            context.putImageData(still, 0, 0);
            delete canvas.dataset.cycleTurn;
        },
        get running() { return timer !== null; },
    };
}

// The "Cycle colours" button: starts turning the picture's colours, and stops them again, as a
// key or a tap on `stopArea` does. `pictureOf` gives the picture to turn (null: none yet).
export function cycleButton(button, canvas, stopArea, pictureOf) {
    let cycling = null;
    const stop = () => {
        if (!cycling) return false;
        cycling.stop();
        cycling = null;
        button.textContent = "Cycle colours";
        button.setAttribute("aria-pressed", "false");
        document.body.dataset.cycling = "no";
        return true;
    };
    button.addEventListener("click", () => {
        if (stop()) return;
        const picture = pictureOf();
        if (!picture) return;
        cycling = cycleColours(canvas, picture);
        button.textContent = "Stop cycling";
        button.setAttribute("aria-pressed", "true");
        document.body.dataset.cycling = "yes";
    });
    document.addEventListener("keydown", (event) => {
        // The button's own Enter or Space toggles it, as its click.
        if (event.target === button && (event.key === "Enter" || event.key === " ")) return;
        if (stop()) event.preventDefault();
    });
    stopArea?.addEventListener("click", stop);
    return { stop };
}
