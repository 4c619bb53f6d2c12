// The comparison board: the saved board drawn the ordinary way, every card a React Flow node (a
// div of the card's size with its title) and every wire a React Flow edge between handles at the
// card's port points; React Flow itself pans the view and drags the nodes.
import { createElement as h, useEffect } from 'react';
import { createRoot } from 'react-dom/client';
import {
  Background,
  BackgroundVariant,
  Handle,
  Position,
  ReactFlow,
  useEdgesState,
  useNodesState,
} from '@xyflow/react';
import '@xyflow/react/dist/style.css';
import { portPoints } from '../board.mjs';

function Card({ data }) {
  const { outputs, inputs } = portPoints(data.card);
  const handle = (type, position) => (p) =>
    h(Handle, { key: p.id, id: p.id, type, position, style: { top: p.y } });
  return h(
    'div',
    { className: 'card', style: { width: data.card.width, height: data.card.height } },
    h('div', { className: 'card-title' }, data.card.name),
    ...outputs.map(handle('source', Position.Right)),
    ...inputs.map(handle('target', Position.Left)),
  );
}
const nodeTypes = { card: Card };

const toNode = (card) => ({ id: card.id, type: 'card', position: { x: card.x, y: card.y }, data: { card } });
const toEdge = (w) => ({
  id: w.id,
  source: w.fromCardId,
  sourceHandle: w.fromPort,
  target: w.toCardId,
  targetHandle: w.toPort,
});

function Board({ saved }) {
  const [nodes, setNodes, onNodesChange] = useNodesState([]);
  const [edges, setEdges, onEdgesChange] = useEdgesState([]);
  useEffect(() => {
    setNodes(saved.cards.map(toNode));
    setEdges(saved.wires.map(toEdge));
  }, [saved, setNodes, setEdges]);
  const { panX, panY, scale } = saved.canvasView;
  return h(
    ReactFlow,
    {
      nodes,
      edges,
      nodeTypes,
      onNodesChange,
      onEdgesChange,
      defaultViewport: { x: panX, y: panY, zoom: scale },
      minZoom: 0.1,
      maxZoom: 2.5,
      zoomOnDoubleClick: false,
    },
    h(Background, { variant: BackgroundVariant.Dots, gap: 20, size: 1.5 }),
  );
}

const root = createRoot(document.getElementById('root'));
fetch('./board.json')
  .then((response) => {
    if (!response.ok) throw new Error(`board.json: HTTP ${response.status}`);
    return response.json();
  })
  .then((saved) => root.render(h(Board, { saved })))
  .catch((error) => root.render(h('pre', { style: { color: '#f88' } }, String(error))));
