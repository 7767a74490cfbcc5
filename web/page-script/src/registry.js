// The page's own module systems, one per generation of WhatsApp Web. Each generation answers
// "give me the exports of the module named X" (current page) or "find the first module whose
// exports satisfy this test" (the older webpack page, whose modules carry numbers, not names).
// Nothing here knows which modules WhatsApp has: that is the bindings' business.

// The current page: Meta's module system, a global require() over modules defined with __d().
export function metaGeneration(win) {
    return {
        name: 'meta',
        available() {
            return typeof win.require === 'function' && typeof win.__d === 'function';
        },
        // The exports of a named module, or undefined when the page has no such module (the
        // page's require throws for an unknown name).
        byName(moduleName) {
            if (!this.available())
                return undefined;
            try {
                return win.require(moduleName);
            } catch {
                return undefined;
            }
        },
        byTest() {
            return undefined;
        }
    };
}

// The older page: webpack modules behind the chunk array. Pushing a chunk with a runtime
// callback hands us the page's own __webpack_require__, through which every module factory
// can be asked for its exports.
export const WEBPACK_CHUNK = 'webpackChunkwhatsapp_web_client';

export function webpackGeneration(win) {
    let requireFn = null;
    let exportsList = null;

    function pageRequire() {
        if (requireFn)
            return requireFn;
        const chunks = win[WEBPACK_CHUNK];
        if (!chunks || typeof chunks.push !== 'function')
            return null;
        const marker = 'rz-page-script-' + Date.now();
        chunks.push([[marker], {}, (req) => {
            requireFn = req;
        }]);
        return requireFn;
    }

    // The exports of every module the page has loaded, asked for once.
    function allExports() {
        if (exportsList)
            return exportsList;
        const req = pageRequire();
        if (!req || !req.m)
            return [];
        const list = [];
        for (const id of Object.keys(req.m)) {
            try {
                const exported = req(id);
                if (exported && (typeof exported === 'object' || typeof exported === 'function'))
                    list.push(exported);
            } catch {
                // a module that fails on its own is none of ours
            }
        }
        exportsList = list;
        return list;
    }

    return {
        name: 'webpack',
        available() {
            const chunks = win[WEBPACK_CHUNK];
            return Array.isArray(chunks) || (!!chunks && typeof chunks.push === 'function');
        },
        byName() {
            return undefined;
        },
        // The first value the test picks out of a module's exports.
        byTest(test) {
            if (!this.available())
                return undefined;
            for (const exported of allExports()) {
                let found;
                try {
                    found = test(exported);
                } catch {
                    found = undefined;
                }
                if (found !== undefined && found !== null)
                    return found;
            }
            return undefined;
        }
    };
}

// In the order they are tried: the page as it is built today first.
export function pageGenerations(win) {
    return [metaGeneration(win), webpackGeneration(win)];
}
